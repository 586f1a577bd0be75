// Container bodies: dispatch by kind code, the worked containers of each kind, the order in which
// decoders and encoders report errors, and how the compression byte meets each body.
#include "container/container.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compress/compression.h"
#include "hex_bytes.h"
#include "tables/canonical_tables.h"

namespace zq {
namespace {

using test::from_hex;
using test::to_hex;

// Encoders refuse values of 2^62 or more, because the varint they write holds at most 2^62-1. One
// past that limit shows which step reports the overflow, and with what error.
constexpr std::uint64_t kVarintOverflow = std::uint64_t{1} << 62;

Bytes concat(ByteView a, ByteView b) {
  Bytes out(a.begin(), a.end());
  append(out, b);
  return out;
}

// Compresses with the first field set and the given level code, and returns the owned bytes. Tests
// compare encoded bodies with this byte for byte, so at a given level code the container encoder's
// compression must give the same frame.
Bytes zstd(ByteView data, std::uint8_t level_code = 0) {
  auto body = compress_payload(data, {1, 0, 0, level_code});
  EXPECT_TRUE(body.ok());
  return std::move(body->owned);
}

// count*32 bytes, the FAT manifest's unit for one part, where byte i is i*7 reduced mod 256. For
// example, ids(3) is 96 bytes and its byte 40 is 280-256 = 24.
Bytes ids(std::size_t count) {
  Bytes out;
  for (std::size_t i = 0; i < count * 32; ++i) out.push_back(static_cast<std::uint8_t>(i * 7));
  return out;
}

Value map_a_1() { return Value::map({{Value::str("a"), Value::integer(1)}}); }

// Ext type -5 cannot be encoded.
Value unencodable() { return Value::array({Value::integer(1), Value::ext({-5, {}})}); }

// One frame with a 32-byte abs_id of 0x11. VfsdContainer.WorkedHeaderWithItsFrame spells out its
// msgpack form: a 5-element array ending in nil.
VFSDFrame example_frame() {
  VFSDFrame frame{.type = 1, .name = std::string(1, 'f'), .updated_ns = 2000};
  frame.abs_id.fill(0x11);
  return frame;
}

// One record of each kind, with where its compression byte sits and where its body starts.
struct Sample {
  // Used only in SCOPED_TRACE, to tell which container failed.
  const char* name;
  Container record;
  // Offset of the compression byte in the encoded container. In STP, ITP and DMP it is the last
  // header byte (header_len - 1). VFSD and FAT manifest have more header fields after it.
  std::size_t compression_byte_at;
  // Offset where the body starts. Tests compare the encoding before this offset as the plain
  // header, and zstd-compare the encoding from this offset on.
  std::size_t header_len;
};

std::vector<Sample> samples() {
  // 96 bytes of ids for 3 parts, with a 16-byte checksum of 0..15, so the sample also covers the
  // optional checksum field.
  FATManifestContainer fat{.size = 3000, .part_size = 1024, .parts_count = 3, .payload = ids(3), .created_ns = 5};
  fat.checksum.emplace();
  for (std::uint8_t i = 0; i < 16; ++i) (*fat.checksum)[i] = i;
  // No sample sets compression_info, so each encodes with an absent setting. The offsets below are
  // where each container kind's header puts its compression byte and body.
  return {
      {"STP", STPContainer{.payload = map_a_1(), .version = 1}, 3, 4},
      // A custom type: a standard one would take its default compression when the setting is absent.
      {"ITP",
       ITPContainer{
           .interpreterType = InterpreterType::custom_name("lua5"), .payload = ids(2), .interpretatorVersion = 300},
       11, 12},
      {"VFSD",
       VFSDContainer{
           .path = "/a", .frames = {example_frame()}, .created_ns = 1000, .updated_ns = 2000, .epoch = 7, .count = 1},
       3, 13},
      {"FAT manifest", fat, 3, 27},
      {"DMP",
       DMPContainer{.schema_name = "user",
                    .payload = Value::array({Value::integer(1), Value::str("x")}),
                    .version = 1,
                    .schema_kind = 2},
       9, 10},
  };
}

// Sets compression_info on whichever container alternative the variant holds. Decoders always
// return a present setting, so expectations use this to add CompressionInfo{} to a record that had
// none.
Container with_setting(Container record, std::optional<CompressionInfo> setting) {
  std::visit([&](auto& r) { r.compression_info = setting; }, record);
  return record;
}

// ASSERT returns from this helper only. The calling test goes on to its next case.
void expect_error(const Result<Bytes>& result, const WireError& error) {
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), error);
}

TEST(DecodeContainer, RefusesShortInputAndUnknownKinds) {
  // Input shorter than the two-byte kind code is truncated. Each unknown code is refused with one
  // message, even when a valid STP body follows (the "00 06" case). Known codes reach their
  // decoder, which may then report truncation itself.
  const struct {
    const char* hex;
    WireError error;
  } cases[] = {
      {"", WireError::truncated()},
      {"02", WireError::truncated()},
      {"00 02", WireError::truncated()},  // from the STP decoder
      {"00 00 01 00", WireError::invalid("Invalid TempDataObject data")},
      {"00 06", WireError::invalid("Invalid TempDataObject data")},
      {"00 06 01 00 81 a1 61 01", WireError::invalid("Invalid TempDataObject data")},
      {"01 02", WireError::invalid("Invalid TempDataObject data")},
      {"ff ff", WireError::invalid("Invalid TempDataObject data")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hex);
    const auto container = decode_container(from_hex(c.hex));
    ASSERT_FALSE(container.ok());
    EXPECT_EQ(container.error(), c.error);
  }
}

TEST(DecodeContainer, ChoosesTheDecoderOfTheKind) {
  // Encoding then decoding each sample must give back the same variant alternative and the same
  // record, with the absent setting now read as CompressionInfo{}.
  for (const Sample& s : samples()) {
    SCOPED_TRACE(s.name);
    const auto bytes = encode_container(s.record);
    ASSERT_TRUE(bytes.ok());
    const auto container = decode_container(*bytes);
    ASSERT_TRUE(container.ok());
    EXPECT_EQ(container->index(), s.record.index());
    EXPECT_EQ(*container, with_setting(s.record, CompressionInfo{}));
  }
}

TEST(StpContainer, WorkedExampleBothWays) {
  // Header "00 02" (STP), version 1, compression byte 0, then the msgpack map {"a": 1}.
  const Bytes bytes = from_hex("00 02 01 00 81 a1 61 01");
  const auto decoded = decode_stp(bytes);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded->payload, map_a_1());
  EXPECT_EQ(decoded->version, 1u);
  EXPECT_EQ(decoded->compression_info, CompressionInfo{});

  // An absent setting and an all-zero one must encode to the same bytes. Both mean a plain body
  // with compression byte 0.
  for (const auto setting : {std::optional<CompressionInfo>{}, std::optional<CompressionInfo>{CompressionInfo{}}}) {
    SCOPED_TRACE(setting ? "setting (0, 0, 0, 0)" : "no setting");
    const auto encoded = encode_stp({map_a_1(), 1, setting});
    ASSERT_TRUE(encoded.ok());
    EXPECT_EQ(to_hex(*encoded), to_hex(bytes));
  }
}

// Each case breaks the rule that the body holds exactly one msgpack value: empty, truncated, a
// reserved byte, or a value left over. STP and DMP report all of them with the same message.
TEST(ValueContainers, BodyMustBeExactlyOneValue) {
  const char* cases[] = {
      "00 02 01 00 81 a1 61 01 c0",     // a second value
      "00 02 00 00",                    // empty body
      "00 02 00 00 c1",                 // reserved byte
      "00 02 00 00 93 01 02",           // array cut short
      "00 05 02 04 75 73 65 72 01 00",  // DMP, empty body
      "00 05 02 00 01 00 01 02",        // DMP, a second value
  };
  for (const char* hex : cases) {
    SCOPED_TRACE(hex);
    const auto container = decode_container(from_hex(hex));
    ASSERT_FALSE(container.ok());
    EXPECT_EQ(container.error(), WireError::invalid("bad msgpack payload"));
  }
}

// msgpack fixext1 (d4) payloads: extension types 17 and 29 come back as bin, while 28 stays an
// ext. Both STP and DMP decode this way.
TEST(ValueContainers, ReadExtensionTypes17To27And29AsBytes) {
  const struct {
    const char* hex;
    Value payload;
  } cases[] = {
      {"00 02 00 00 d4 11 41", Value::bin(from_hex("41"))},
      {"00 05 07 00 00 00 d4 1d 41", Value::bin(from_hex("41"))},
      {"00 02 00 00 d4 1c 41", Value::ext({28, from_hex("41")})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hex);
    const auto container = decode_container(from_hex(c.hex));
    ASSERT_TRUE(container.ok());
    // Alternative 0 of the container variant is STPContainer. The one DMP case takes the other
    // branch.
    const Value& payload = container->index() == 0 ? std::get<STPContainer>(*container).payload
                                                   : std::get<DMPContainer>(*container).payload;
    EXPECT_EQ(payload, c.payload);
  }
}

TEST(DmpContainer, WorkedExampleAndEmptySchemaName) {
  // Schema name "user" with kind 2 and version 1, holding a nil payload. The setting decodes as
  // CompressionInfo{} even though the byte was 0.
  const auto user = decode_dmp(from_hex("00 05 02 04 75 73 65 72 01 00 c0"));
  ASSERT_TRUE(user.ok());
  EXPECT_EQ(*user, (DMPContainer{"user", Value::nil(), 1, CompressionInfo{}, 2}));

  // An empty schema name must survive the round trip. Kind 7 shows up as the third byte of the
  // encoding, and the empty name takes no bytes after its zero length.
  const DMPContainer unnamed{"", Value::integer(5), 0, std::nullopt, 7};
  const auto encoded = encode_dmp(unnamed);
  ASSERT_TRUE(encoded.ok());
  EXPECT_EQ(to_hex(*encoded), "00 05 07 00 00 00 05");
  const auto decoded = decode_dmp(*encoded);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded->schema_name, "");
  EXPECT_EQ(decoded->schema_kind, 7);
}

// STP and DMP share their encoder: the value's errors come before compression's, and both before
// the header's, unless the body is plain, when the header is written first.
TEST(ValueContainers, EncoderErrorsInOrder) {
  // Settings are {first field, pretrained_map, algorithm, level}. Level codes run 0..3. A first
  // field of 2 is accepted by compression but refused by the header. Ordering shows up in cases
  // with two faults: the reported error is whichever check runs first.
  const struct {
    const char* name;
    Value payload;
    std::uint64_t version;
    std::optional<CompressionInfo> setting;
    WireError error;
  } cases[] = {
      {"pretrained map", map_a_1(), 1, CompressionInfo{1, 1, 0, 0},
       WireError::invalid("pretrained map compression not implemented")},
      {"algorithm 1", map_a_1(), 1, CompressionInfo{1, 0, 1, 0},
       WireError::invalid("unknown compression algorithm code")},
      {"level code 4", map_a_1(), 1, CompressionInfo{1, 0, 0, 4}, WireError::invalid("unknown compression level code")},
      {"plain, level code 4", map_a_1(), 1, CompressionInfo{0, 0, 0, 4}, WireError::too_large()},
      {"compressed 2: compressed, then refused by the header", map_a_1(), 1, CompressionInfo{2, 0, 0, 0},
       WireError::too_large()},
      {"value before compression", unencodable(), 1, CompressionInfo{1, 1, 0, 0},
       WireError::invalid("bad msgpack payload")},
      {"value before header", unencodable(), 1, CompressionInfo{2, 0, 0, 0}, WireError::invalid("bad msgpack payload")},
      {"plain: header before value", unencodable(), 1, CompressionInfo{0, 0, 0, 4}, WireError::too_large()},
      {"plain value", unencodable(), 1, std::nullopt, WireError::invalid("bad msgpack payload")},
      {"compression before version", map_a_1(), kVarintOverflow, CompressionInfo{1, 1, 0, 0},
       WireError::invalid("pretrained map compression not implemented")},
      {"version too large", map_a_1(), kVarintOverflow, std::nullopt, WireError::too_large()},
  };
  // Every case runs through both encoders, since STP and DMP share the value-compression-header
  // order. DMP adds only its schema name and kind.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_error(encode_stp({c.payload, c.version, c.setting}), c.error);
    expect_error(encode_dmp({"schema", c.payload, c.version, c.setting, 1}), c.error);
  }
}

TEST(ValueContainers, CompressedIntegerRoundTrips) {
  // Version 0 and level code 3, so the header should read "00 02 00 83": compression byte 0x80 |
  // 3.
  const STPContainer five{Value::integer(5), 0, CompressionInfo{1, 0, 0, 3}};
  const auto encoded = encode_stp(five);
  ASSERT_TRUE(encoded.ok());
  ASSERT_GT(encoded->size(), 4u);
  EXPECT_EQ(to_hex(ByteView(*encoded).first(4)), "00 02 00 83");
  // The body must be the zstd frame of the msgpack integer 5 at level code 3, the same frame the
  // helper builds.
  EXPECT_TRUE(Bytes(encoded->begin() + 4, encoded->end()) == zstd(from_hex("05"), 3));
  const auto decoded = decode_stp(*encoded);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(*decoded, five);
  // A second encode and decode pass must still give the same record. This shows the decoded
  // setting keeps the level code.
  const auto again = encode_stp(*decoded);
  ASSERT_TRUE(again.ok());
  const auto decoded_again = decode_stp(*again);
  ASSERT_TRUE(decoded_again.ok());
  EXPECT_EQ(*decoded_again, five);
}

// A plain body only carries the other compression fields in the compression byte.
TEST(AllContainers, PlainBodyKeepsTheOtherCompressionFields) {
  for (const CompressionInfo setting : {CompressionInfo{0, 1, 3, 2}, CompressionInfo{0, 1, 15, 3}}) {
    // The compression byte layout: pretrained_map at bit 6, algorithm at bits 2-5, level at bits
    // 0-1. {0,1,3,2} gives 64+12+2 = 0x4e, and {0,1,15,3} gives 64+60+3 = 0x7f. A first field of 0
    // leaves bit 7 clear.
    const std::uint8_t byte =
        static_cast<std::uint8_t>(setting.pretrained_map << 6 | setting.algorithm << 2 | setting.level);
    for (const Sample& s : samples()) {
      SCOPED_TRACE(std::string(s.name) + " with compression byte " + to_hex(ByteView(&byte, 1)));
      const Container record = with_setting(s.record, setting);
      const auto plain = encode_container(with_setting(s.record, std::nullopt));
      const auto encoded = encode_container(record);
      ASSERT_TRUE(plain.ok());
      ASSERT_TRUE(encoded.ok());
      // With the first field 0 the body is not compressed, so only the compression byte may differ
      // from the encoding with no setting.
      ASSERT_EQ(encoded->size(), plain->size());
      EXPECT_EQ((*encoded)[s.compression_byte_at], byte);
      Bytes patched = *encoded;
      // Zeroing that one byte must give the plain encoding exactly, so the setting adds nothing
      // else.
      patched[s.compression_byte_at] = 0;
      EXPECT_TRUE(patched == *plain);
      // Decoders accept pretrained_map and algorithm bits on a plain body without refusing them,
      // and keep them in the decoded setting, which re-encodes to identical bytes.
      const auto decoded = decode_container(*encoded);
      ASSERT_TRUE(decoded.ok());
      EXPECT_EQ(*decoded, record);
      const auto again = encode_container(*decoded);
      ASSERT_TRUE(again.ok());
      EXPECT_TRUE(*again == *encoded);
    }
  }
}

// The header stays plain; the body becomes the zstd frame of the plain body.
TEST(AllContainers, CompressedBodiesRoundTripAtEveryLevel) {
  for (const Sample& s : samples()) {
    const auto plain = encode_container(s.record);
    ASSERT_TRUE(plain.ok());
    // The plain body of the sample, which every compressed body must be the zstd frame of.
    const ByteView plain_body = ByteView(*plain).subspan(s.header_len);
    for (std::uint8_t level = 0; level < 4; ++level) {
      SCOPED_TRACE(std::string(s.name) + " at level code " + std::to_string(level));
      const Container record = with_setting(s.record, CompressionInfo{1, 0, 0, level});
      const auto encoded = encode_container(record);
      ASSERT_TRUE(encoded.ok());
      Bytes header(encoded->begin(), encoded->begin() + s.header_len);
      // A compressed body marks bit 7 of the compression byte and keeps the level code in its low
      // two bits. For example, level 2 gives 0x82.
      EXPECT_EQ(header[s.compression_byte_at], 0x80 | level);
      // With the byte cleared, the header must match the plain header, so compression changes no
      // other header field.
      header[s.compression_byte_at] = 0;
      EXPECT_EQ(to_hex(header), to_hex(ByteView(*plain).first(s.header_len)));
      EXPECT_TRUE(Bytes(encoded->begin() + s.header_len, encoded->end()) == zstd(plain_body, level));
      const auto decoded = decode_container(*encoded);
      ASSERT_TRUE(decoded.ok());
      EXPECT_EQ(*decoded, record);
    }
  }
}

// Bit 6 (0xc0, 0xff) is reported before any algorithm bits. 0xff has both, and gets the pretrained
// message. Algorithm bits with bit 6 clear (0x84, 0xbf) come next. 0x80 alone makes the decoder
// try to decompress a body that is not zstd.
TEST(AllContainers, DecodersRefuseCompressionTheyCannotUndo) {
  const struct {
    std::uint8_t byte;
    const char* message;
  } cases[] = {
      {0xc0, "pretrained map decompression not implemented"},
      {0xff, "pretrained map decompression not implemented"},
      {0x84, "unknown compression algorithm code"},
      {0xbf, "unknown compression algorithm code"},
      {0x80, "zstd decompression failed"},  // a plain body is not a zstd frame
  };
  for (const Sample& s : samples()) {
    const auto plain = encode_container(s.record);
    ASSERT_TRUE(plain.ok());
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(s.name) + " with compression byte " + to_hex(ByteView(&c.byte, 1)));
      Bytes patched = *plain;
      // Only the compression byte is patched. The plain body and every other header field stay
      // valid, so the error comes from that byte alone.
      patched[s.compression_byte_at] = c.byte;
      const auto decoded = decode_container(patched);
      ASSERT_FALSE(decoded.ok());
      EXPECT_EQ(decoded.error(), WireError::invalid(c.message));
    }
  }
}

TEST(ItpContainer, WorkedHeadersWithTheirBodies) {
  const Bytes payload = from_hex("01 02 03");
  const struct {
    const char* name;
    Bytes bytes;
    ITPContainer expected;
  } cases[] = {
      {"custom lua5",
       concat(from_hex("00 01 00 01 04 6c 75 61 35 03 00"), payload),
       {InterpreterType::custom_name("lua5"), payload, 3, CompressionInfo{}}},
      {"standard 20, compressed",
       concat(from_hex("00 01 00 14 41 2c 82"), zstd(payload, 2)),
       {InterpreterType::standard(20), payload, 300, CompressionInfo{1, 0, 0, 2}}},
      {"custom name spelling a standard type stays custom",
       from_hex("00 01 00 01 04 6a 73 6f 6e 00 00"),
       {InterpreterType::custom_name("json"), {}, 0, CompressionInfo{}}},
      {"standard 71, empty body",
       from_hex("00 01 00 47 00 00"),
       {InterpreterType::standard(71), {}, 0, CompressionInfo{}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = decode_itp(c.bytes);
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(*decoded, c.expected);
  }
}

TEST(ItpContainer, UnknownStandardCodeIsRefusedBeforeTheCompressionByte) {
  // Type 72 has no default compression, so the encoder stores it plain and still succeeds.
  // Encoding checks only that the code is at least 2.
  const ITPContainer unknown{InterpreterType::standard(72), from_hex("61 62"), 0, std::nullopt};
  const auto encoded = encode_itp(unknown);  // no default exists for 72: stored plain
  ASSERT_TRUE(encoded.ok());
  EXPECT_EQ(to_hex(*encoded), "00 01 00 48 00 00 61 62");
  // The decoder refuses an unknown code before it reads the compression byte. Neither the
  // pretrained bit in c0 nor the algorithm bits in 84 change the error.
  for (const char* hex : {"00 01 00 48 00 00 61 62", "00 01 00 48 00 c0 61 62", "00 01 ff ff 00 84"}) {
    SCOPED_TRACE(hex);
    const auto decoded = decode_itp(from_hex(hex));
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error(), WireError::invalid("Unknown standard interpretator code"));
  }
}

TEST(ItpContainer, AbsentSettingTakesTheStandardDefault) {
  std::optional<std::uint16_t> compressed_code, plain_code;
  // Takes the first table row whose default is zstd at level code 2, and the first that is plain.
  // The test then needs no fixed codes from the table.
  for (const tables::InTypeCompression& row : tables::in_types_compression()) {
    if (row.info == CompressionInfo{1, 0, 0, 2} && !compressed_code) compressed_code = row.code;
    if (row.info == CompressionInfo{} && !plain_code) plain_code = row.code;
  }
  ASSERT_TRUE(compressed_code && plain_code);
  const Bytes payload = ids(4);
  const struct {
    std::string name;
    InterpreterType type;
    std::uint8_t compression_byte;
  } cases[] = {
      {"standard " + std::to_string(*compressed_code), InterpreterType::standard(*compressed_code), 0x82},
      {"standard " + std::to_string(*plain_code), InterpreterType::standard(*plain_code), 0x00},
      {"custom", InterpreterType::custom_name("pdf"), 0x00},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With no setting, a standard type takes its table default and a custom type is stored plain.
    const auto encoded = encode_itp({c.type, payload, 1, std::nullopt});
    ASSERT_TRUE(encoded.ok());
    // Standard header: kind, 2-byte code, one-byte version 1, compression byte, so 6 bytes. Custom
    // header: a length byte and the 3-byte name "pdf" in place of the code's second byte, so 10
    // bytes.
    const std::size_t header_len = c.type.custom ? 10 : 6;
    EXPECT_EQ((*encoded)[header_len - 1], c.compression_byte);
    const ByteView body = ByteView(*encoded).subspan(header_len);
    EXPECT_TRUE(Bytes(body.begin(), body.end()) == (c.compression_byte ? zstd(payload, 2) : payload));
    const auto decoded = decode_itp(*encoded);
    ASSERT_TRUE(decoded.ok());
    EXPECT_TRUE(decoded->payload == payload);
  }
}

// In ITP, VFSD and FAT manifest the count checks come first, then compression, then the header.
TEST(FramedContainers, EncoderErrorsInOrder) {
  const CompressionInfo pretrained{1, 1, 0, 0};
  const WireError pretrained_error = WireError::invalid("pretrained map compression not implemented");
  const VFSDContainer vfsd{.path = "/a", .frames = {example_frame(), example_frame()}, .count = 2};
  const FATManifestContainer fat{.size = 1, .part_size = 1024, .parts_count = 3, .payload = ids(3)};
  // A standard ITP with payload 01. Only the code and the setting vary between cases.
  const auto itp = [](std::uint16_t code, std::optional<CompressionInfo> setting) {
    return Container(ITPContainer{InterpreterType::standard(code), from_hex("01"), 0, setting});
  };
  // Takes the record by value, edits the copy and wraps it in a Container, so each case starts
  // from the unchanged vfsd or fat.
  const auto change = [](auto record, auto edit) {
    edit(record);
    return Container(record);
  };
  const struct {
    const char* name;
    Container record;
    WireError error;
  } cases[] = {
      {"ITP code 1", itp(1, std::nullopt), WireError::invalid("ITP standard code must be >= 2")},
      {"ITP code 0, compression first", itp(0, pretrained), pretrained_error},
      {"ITP level code 4", itp(20, CompressionInfo{1, 0, 0, 4}), WireError::invalid("unknown compression level code")},
      {"ITP plain level code 4", itp(20, CompressionInfo{0, 0, 0, 4}), WireError::too_large()},
      {"ITP version too large",
       change(std::get<ITPContainer>(itp(20, std::nullopt)),
              [](ITPContainer& r) { r.interpretatorVersion = kVarintOverflow; }),
       WireError::too_large()},
      {"VFSD two frames, count 3", change(vfsd, [](VFSDContainer& r) { r.count = 3; }),
       WireError::invalid("VFSD frame count mismatch")},
      {"VFSD count before compression",
       change(vfsd,
              [&](VFSDContainer& r) {
                r.count = 1;
                r.compression_info = pretrained;
              }),
       WireError::invalid("VFSD frame count mismatch")},
      {"VFSD compression before header",
       change(vfsd,
              [&](VFSDContainer& r) {
                r.epoch = kVarintOverflow;
                r.compression_info = pretrained;
              }),
       pretrained_error},
      {"VFSD epoch too large", change(vfsd, [](VFSDContainer& r) { r.epoch = kVarintOverflow; }),
       WireError::too_large()},
      {"VFSD header updated_ns too large", change(vfsd, [](VFSDContainer& r) { r.updated_ns = kVarintOverflow; }),
       WireError::too_large()},
      {"VFSD frame updated_ns too large",
       change(vfsd, [](VFSDContainer& r) { r.frames[1].updated_ns = kVarintOverflow; }),
       WireError::invalid("value exceeds 2^62-1")},
      {"VFSD count before frames",
       change(vfsd,
              [](VFSDContainer& r) {
                r.count = 3;
                r.frames[0].updated_ns = ~std::uint64_t{0};
              }),
       WireError::invalid("VFSD frame count mismatch")},
      {"VFSD frames before compression",
       change(vfsd,
              [&](VFSDContainer& r) {
                r.frames[0].updated_ns = ~std::uint64_t{0};
                r.compression_info = pretrained;
              }),
       WireError::invalid("value exceeds 2^62-1")},
      {"FAT 96 bytes, 2 parts", change(fat, [](FATManifestContainer& r) { r.parts_count = 2; }),
       WireError::invalid("FAT manifest part count mismatch")},
      {"FAT 96 bytes, 2^59 + 3 parts",
       change(fat, [](FATManifestContainer& r) { r.parts_count = (std::uint64_t{1} << 59) + 3; }),
       WireError::invalid("FAT manifest part count mismatch")},
      {"FAT no parts",
       change(fat,
              [](FATManifestContainer& r) {
                r.parts_count = 0;
                r.payload.clear();
              }),
       WireError::invalid("parts_count must be > 0")},
      {"FAT 32 bytes, no parts",
       change(fat,
              [](FATManifestContainer& r) {
                r.parts_count = 0;
                r.payload = ids(1);
              }),
       WireError::invalid("FAT manifest part count mismatch")},
      {"FAT count before compression",
       change(fat,
              [&](FATManifestContainer& r) {
                r.parts_count = 4;
                r.compression_info = pretrained;
              }),
       WireError::invalid("FAT manifest part count mismatch")},
      {"FAT compression before header",
       change(fat,
              [&](FATManifestContainer& r) {
                r.created_ns = kVarintOverflow;
                r.compression_info = pretrained;
              }),
       pretrained_error},
      {"FAT created_ns too large", change(fat, [](FATManifestContainer& r) { r.created_ns = kVarintOverflow; }),
       WireError::too_large()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_error(encode_container(c.record), c.error);
  }
}

TEST(VfsdContainer, WorkedHeaderWithItsFrame) {
  // 95 is a 5-element array: type 1, name "f", 32 bytes of bin abs_id, updated_ns 2000 as a
  // uint16, and nil.
  Bytes frame = from_hex("95 01 a1 66 c4 20");
  frame.insert(frame.end(), 32, 0x11);
  append(frame, from_hex("cd 07 d0 c0"));
  const Bytes bytes = concat(from_hex("00 03 00 00 02 2f 61 01 43 e8 47 d0 07"), frame);

  const auto decoded = decode_vfsd(bytes);
  ASSERT_TRUE(decoded.ok());
  // The record this header and frame stand for, with the setting read as CompressionInfo{}.
  VFSDContainer expected{"/a", {example_frame()}, 0, 1000, 2000, 7, 1, CompressionInfo{}};
  EXPECT_EQ(*decoded, expected);
  // Encoding with an absent or an all-zero setting must give back the exact input bytes.
  for (const auto setting : {std::optional<CompressionInfo>{}, std::optional<CompressionInfo>{CompressionInfo{}}}) {
    expected.compression_info = setting;
    const auto encoded = encode_vfsd(expected);
    ASSERT_TRUE(encoded.ok());
    EXPECT_EQ(to_hex(*encoded), to_hex(bytes));
  }
}

TEST(VfsdContainer, NoFramesIsTheHeaderAlone) {
  const VFSDContainer empty{.path = "/a", .created_ns = 1000, .updated_ns = 2000, .epoch = 7};
  const auto encoded = encode_vfsd(empty);
  ASSERT_TRUE(encoded.ok());
  // Frame count 0 and no body bytes after the 13-byte header.
  EXPECT_EQ(to_hex(*encoded), "00 03 00 00 02 2f 61 00 43 e8 47 d0 07");
  const auto decoded = decode_vfsd(*encoded);
  ASSERT_TRUE(decoded.ok());
  VFSDContainer expected = empty;
  expected.compression_info = CompressionInfo{};
  EXPECT_EQ(*decoded, expected);
}

TEST(VfsdContainer, BodyMustHoldCountValidFrames) {
  // The VFSD sample's single encoded frame, cut from its 13-byte header. Cases then glue it after
  // headers that claim other counts.
  const auto frame = encode_container(samples()[2].record);
  ASSERT_TRUE(frame.ok());
  const ByteView one_frame = ByteView(*frame).subspan(13);
  const struct {
    const char* name;
    Bytes bytes;
    const char* message;
  } cases[] = {
      {"count 2, one frame", concat(from_hex("00 03 00 00 02 2f 61 02 43 e8 47 d0 07"), one_frame),
       "VFSD payload frame count mismatch"},
      {"count 0, one frame", concat(from_hex("00 03 00 00 02 2f 61 00 43 e8 47 d0 07"), one_frame),
       "VFSD payload frame count mismatch"},
      {"reserved byte", from_hex("00 03 00 00 02 2f 61 01 43 e8 47 d0 07 c1"), "bad msgpack payload"},
      {"frame cut short", from_hex("00 03 00 00 02 2f 61 01 43 e8 47 d0 07 95 01"),
       "VFSD payload has trailing incomplete msgpack frame"},
      {"compressed frame of the wrong shape",
       concat(from_hex("00 03 00 80 02 2f 61 01 43 e8 47 d0 07"), zstd(from_hex("01"))),
       "VFSD frame must be a tuple/list of 5 items"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = decode_vfsd(c.bytes);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error(), WireError::invalid(c.message));
  }
}

TEST(FatManifestContainer, WorkedHeadersWithTheirBodies) {
  // 11-byte header with no checksum: size 3000, part size 1024, 3 parts, created 5. It is followed
  // by 96 bytes, 32 per part.
  const auto plain = decode_fat_manifest(concat(from_hex("00 04 00 00 4b b8 44 00 03 00 05"), ids(3)));
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(*plain, (FATManifestContainer{3000, 1024, 3, ids(3), std::nullopt, 5, 0, CompressionInfo{}}));

  // A header with a 16-byte checksum of 0..15, compression byte 0x81 (level code 1) and created_ns
  // 2^40, as the expected record spells out.
  const Bytes header = from_hex(
      "00 04 02 81 80 01 11 70 80 01 00 00 02 10 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f c0 00 01 00 00 00 00 "
      "00");
  const auto compressed = decode_fat_manifest(concat(header, zstd(ids(2), 1)));
  ASSERT_TRUE(compressed.ok());
  std::array<std::uint8_t, 16> checksum;
  for (std::uint8_t i = 0; i < 16; ++i) checksum[i] = i;
  const FATManifestContainer expected{
      70000, 65536, 2, ids(2), checksum, std::uint64_t{1} << 40, 2, CompressionInfo{1, 0, 0, 1}};
  EXPECT_EQ(*compressed, expected);
  const auto encoded = encode_fat_manifest(expected);
  ASSERT_TRUE(encoded.ok());
  // Only the header is compared. Decoding checked the body, so the encoder must rebuild the header
  // byte for byte.
  EXPECT_EQ(to_hex(ByteView(*encoded).first(header.size())), to_hex(header));
}

TEST(FatManifestContainer, NoPartsDecodesButDoesNotEncode) {
  // A count of 0 with no payload decodes, so the decoder lacks the encoder's positive-count rule.
  // Re-encoding the decoded record is refused.
  const auto decoded = decode_fat_manifest(from_hex("00 04 00 00 4b b8 44 00 00 00 05"));
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded->parts_count, 0u);
  EXPECT_TRUE(decoded->payload.empty());
  expect_error(encode_fat_manifest(*decoded), WireError::invalid("parts_count must be > 0"));
}

TEST(FatManifestContainer, DecoderRefusesInOrder) {
  const Bytes compressed_header = from_hex(
      "00 04 02 81 80 01 11 70 80 01 00 00 02 10 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f c0 00 01 00 00 00 00 "
      "00");
  const struct {
    const char* name;
    Bytes bytes;
    const char* message;
  } cases[] = {
      {"33 bytes", concat(from_hex("00 04 00 00 4b b8 44 00 01 00 05"), Bytes(33, 1)),
       "FAT manifest payload length must be divisible by 32"},
      {"33 bytes, 2^59 + 3 parts",
       concat(from_hex("00 04 00 00 4b b8 44 00 c8 00 00 00 00 00 00 03 00 05"), Bytes(33, 1)),
       "FAT manifest payload length must be divisible by 32"},
      {"64 bytes, 3 parts", concat(from_hex("00 04 00 00 4b b8 44 00 03 00 05"), ids(2)),
       "FAT manifest part count mismatch"},
      {"96 bytes, 2^59 + 3 parts", concat(from_hex("00 04 00 00 4b b8 44 00 c8 00 00 00 00 00 00 03 00 05"), ids(3)),
       "FAT manifest part count mismatch"},
      {"5-byte checksum", concat(from_hex("00 04 00 00 4b b8 44 00 03 05 01 02 03 04 05 05"), ids(3)),
       "checksum must be bytes(16)"},
      {"5-byte checksum before compression byte c0",
       concat(from_hex("00 04 00 c0 4b b8 44 00 03 05 01 02 03 04 05 05"), ids(3)), "checksum must be bytes(16)"},
      {"17-byte checksum", concat(from_hex("00 04 00 00 4b b8 44 00 00 11"), Bytes(18, 0)),
       "checksum must be bytes(16)"},
      {"compressed 33 bytes", concat(compressed_header, zstd(Bytes(33, 1))),
       "FAT manifest payload length must be divisible by 32"},
      {"compressed 96 bytes, 2 parts", concat(compressed_header, zstd(ids(3))), "FAT manifest part count mismatch"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = decode_fat_manifest(c.bytes);
    ASSERT_FALSE(decoded.ok());
    EXPECT_EQ(decoded.error(), WireError::invalid(c.message));
  }
}

}  // namespace
}  // namespace zq
