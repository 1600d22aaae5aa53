#pragma once

#include <string>
#include <vector>

#include "controller/persist_state.h"
#include "platform/openraster.h"

class LayeredPainter;

// The picture's layers as OpenRaster layers and back. Methods with an
// OpenRaster operator travel as that operator; the rest, and the paper that
// shows through a layer, are turned into pixels a compositing reader shows
// as the picture does. Our own attributes carry the settings exactly.
namespace persist {

// The operator of a method, or empty when OpenRaster has none for it.
std::string openRasterOperator(int32_t method);
// The method of an operator; -1 for one the picture has no method for.
int32_t methodOfOpenRasterOperator(const std::string& op);

// The layers as a reader should see them. Composites the stack for the
// layers whose look must be baked (masks), and leaves it as it was, also
// when memory runs out on the way (std::bad_alloc).
platform::OraPicture openRasterOf(LayeredPainter& painter);

// For tests of low memory: when not negative, the layer-sized buffers
// openRasterOf takes succeed this many more times, then fail as if memory
// had run out.
inline int64_t export_buffers_left_for_testing = -1;

// Why a picture of this size and layer count cannot be opened (the memory
// it would take), or empty when it can.
std::string openRasterUnfit(const platform::OraPicture& ora);

// The limits the reader applies, from the largest picture the app accepts.
platform::OraLimits openRasterLimits();

// The picture a read file holds, at its own size. Refuses (out untouched) a
// picture that would not fit in memory. notices gets what was changed on
// the way in (operators the picture has no method for). Every layer comes
// with its visibility.
ReadOutcome pictureOfOpenRaster(const platform::OraPicture& ora, StoredPicture* out,
                                std::vector<std::string>* notices);

} // namespace persist
