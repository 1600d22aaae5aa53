/*
 * Puts a thin layer between SQLite and its default VFS so that tests can make writes or syncs fail
 * on demand. The constructor copies the default VFS, replaces its open call and registers the copy
 * as the default. Each opened file then carries the real file behind a small header, and its
 * method table forwards every call there, with xWrite and xSync first consulting the state set by
 * fail() and cleared by heal(). That state is static, so one budget covers all files opened
 * through the layer, databases and journals alike.
 */
#pragma once

#include <sqlite3.h>

#include <cstring>
#include <new>

// An SQLite file layer for tests that wraps the default one and fails like a
// full or failing disk: once a byte budget is spent every write fails (the
// part of a write that fits still reaches the file), or every sync fails.
// While registered it is the default, so any store opened then uses it.
// One at a time.
class FaultVfs {
public:
    enum class Mode { Off, WriteAfterBytes, Sync };

    FaultVfs()
    {
        // Look up the default before registering below. Afterwards the lookup would return this
        // layer itself, and open() would call itself without end.
        base() = sqlite3_vfs_find(nullptr);
        sqlite3_vfs& vfs = shared();
        // The copy keeps the default's other calls, such as xDelete and xAccess, along with its
        // pAppData, so those work unchanged.
        vfs = *base();
        vfs.zName = "quillmoss-fault";
        // SQLite allocates szOsFile bytes per open file, so ask for the header plus what the
        // default needs. With 8-byte pointers and a default of 120, that is 128.
        vfs.szOsFile = int(sizeof(File)) + base()->szOsFile;
        vfs.xOpen = &FaultVfs::open;
        sqlite3_vfs_register(&vfs, 1);
    }
    ~FaultVfs()
    {
        // Stores still open keep using it, so it stays in memory.
        sqlite3_vfs_unregister(&shared());
        // Files still open go on through the wrappers, so clear the failure or they would keep
        // hitting it.
        state() = {};
    }
    FaultVfs(const FaultVfs&) = delete;
    FaultVfs& operator=(const FaultVfs&) = delete;

    // code: SQLITE_FULL or SQLITE_IOERR_WRITE / SQLITE_IOERR_FSYNC.
    static void fail(Mode mode, sqlite3_int64 budget, int code) { state() = {mode, budget, code}; }
    // Ends the failure but leaves the layer registered, so an open store can carry on and fail()
    // can be used again.
    static void heal() { state() = {}; }

private:
    // The failure in force. The budget counts bytes and matters only in WriteAfterBytes; the code
    // is returned to SQLite as it stands.
    struct State {
        Mode mode = Mode::Off;
        sqlite3_int64 budget = 0;
        int code = SQLITE_OK;
    };
    // The header SQLite sees as its file. base must stay the first member, because SQLite's
    // sqlite3_file pointer is cast to File and back; the default layer's own file starts right
    // after it in the same allocation.
    struct File {
        sqlite3_file base;
        sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
    };

    static State& state()
    {
        static State s;
        return s;
    }
    static sqlite3_vfs*& base()
    {
        static sqlite3_vfs* b = nullptr;
        return b;
    }
    static sqlite3_file* real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real(); }

    static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
    {
        File* file = reinterpret_cast<File*>(f);
        std::memset(file->real(), 0, size_t(base()->szOsFile));
        // Pass the default VFS, not this one, and the name pointer untouched: SQLite keeps URI
        // parameters in memory around that name.
        const int rc = base()->xOpen(base(), name, file->real(), flags, outFlags);
        // SQLite calls xClose on a failed open only when methods are set.
        file->base.pMethods = rc == SQLITE_OK ? methods(file->real()->pMethods->iVersion) : nullptr;
        return rc;
    }

    // Builds the table for files of one interface version. Reopening rewrites the same values, and
    // the table is static because open files keep pointing at it. Each wrapper looks up the real
    // file's methods at call time, so files with different real tables can share one entry.
    // Versions 0 to 3 fit the array.
    static const sqlite3_io_methods* methods(int version)
    {
        static sqlite3_io_methods m[4];
        sqlite3_io_methods& io = m[version];
        io.iVersion = version;
        io.xClose = [](sqlite3_file* f) { return real(f)->pMethods->xClose(real(f)); };
        io.xRead = [](sqlite3_file* f, void* p, int n, sqlite3_int64 o) {
            return real(f)->pMethods->xRead(real(f), p, n, o);
        };
        io.xWrite = [](sqlite3_file* f, const void* p, int n, sqlite3_int64 o) {
            State& s = state();
            if (s.mode == Mode::WriteAfterBytes) {
                // With a budget of 5000, a 4096-byte write passes and leaves 904; the next puts
                // 904 bytes in the file and returns the code. Later writes then fail with nothing
                // written. A write that exactly uses up the budget still succeeds.
                if (s.budget < n) {
                    if (s.budget > 0)
                        real(f)->pMethods->xWrite(real(f), p, int(s.budget), o);
                    s.budget = 0;
                    return s.code;
                }
                s.budget -= n;
            }
            return real(f)->pMethods->xWrite(real(f), p, n, o);
        };
        io.xTruncate = [](sqlite3_file* f, sqlite3_int64 n) { return real(f)->pMethods->xTruncate(real(f), n); };
        io.xSync = [](sqlite3_file* f, int flags) {
            if (state().mode == Mode::Sync)
                return state().code;
            return real(f)->pMethods->xSync(real(f), flags);
        };
        io.xFileSize = [](sqlite3_file* f, sqlite3_int64* n) { return real(f)->pMethods->xFileSize(real(f), n); };
        io.xLock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xLock(real(f), l); };
        io.xUnlock = [](sqlite3_file* f, int l) { return real(f)->pMethods->xUnlock(real(f), l); };
        io.xCheckReservedLock = [](sqlite3_file* f, int* r) {
            return real(f)->pMethods->xCheckReservedLock(real(f), r);
        };
        io.xFileControl = [](sqlite3_file* f, int op, void* a) {
            return real(f)->pMethods->xFileControl(real(f), op, a);
        };
        io.xSectorSize = [](sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); };
        io.xDeviceCharacteristics = [](sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); };
        // SQLite uses the shared memory calls only from version 2 and the mapping calls only from
        // version 3. For older files they stay null, as the real file may not have them.
        if (version >= 2) {
            io.xShmMap = [](sqlite3_file* f, int i, int sz, int ext, void volatile** p) {
                return real(f)->pMethods->xShmMap(real(f), i, sz, ext, p);
            };
            io.xShmLock = [](sqlite3_file* f, int o, int n, int fl) {
                return real(f)->pMethods->xShmLock(real(f), o, n, fl);
            };
            io.xShmBarrier = [](sqlite3_file* f) { real(f)->pMethods->xShmBarrier(real(f)); };
            io.xShmUnmap = [](sqlite3_file* f, int del) { return real(f)->pMethods->xShmUnmap(real(f), del); };
        }
        if (version >= 3) {
            io.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
                return real(f)->pMethods->xFetch(real(f), o, n, p);
            };
            io.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) {
                return real(f)->pMethods->xUnfetch(real(f), o, p);
            };
        }
        return &io;
    }

    static sqlite3_vfs& shared()
    {
        static sqlite3_vfs v{};
        return v;
    }
};
