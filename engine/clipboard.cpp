// Placeholder until the clipboard lands: the shared clipboard object needs its destructor.
#include "engine/clipboard.h"

QoClipboard::~QoClipboard()
{
    delete[] buf;
}
