// The body of a VFSD container: frames written back to back, each a MessagePack array of five.
#pragma once

#include <cstdint>
#include <vector>

#include "common/bytes.h"
#include "common/result.h"
#include "container/container.h"

namespace zq {

// The frames in their smallest forms, or Invalid for a frame the reader would refuse: a name or
// payload over 2^32-1 bytes ("vfsd frame name", "vfsd frame payload"), an updated_ns above
// 2^62-1 ("value exceeds 2^62-1").
Result<Bytes> encode_vfsd_frames(const std::vector<VFSDFrame>& frames);
// Exactly `expected_count` frames, each checked, or the first failure.
Result<std::vector<VFSDFrame>> decode_vfsd_frames(ByteView body, std::uint64_t expected_count);

}  // namespace zq
