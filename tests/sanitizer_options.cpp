// Built into every test program when sanitizers are on.
//
// The leak checker follows thread-local storage that glibc allocates for
// libraries loaded at run time (the image plugins' libraries), and guesses
// the block's bounds from where the allocation lands: a small block that
// happens to start 16 bytes into a page is read as having a header, its
// size comes out as garbage, and the check at exit crashes. Whether it
// lands there changes with any allocation before it, so any change could
// make an unrelated test fail. Not following that storage only means that
// pointers kept solely in those libraries' thread-locals are not roots,
// and none of ours are.
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
