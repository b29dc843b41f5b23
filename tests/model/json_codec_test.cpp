/*
 * Exercises the toolkit that turns records into JSON and back, using four small types declared
 * here. A schema object lists a type's fields or names, the JsonCodec members forward to it, and
 * from_json and to_json reach the types through those codecs. The tests then check accepted input,
 * the exact error text for refused input, and the exact text written. Field order in a schema
 * matters twice: it sets the order of writing and the order in which a JSON array is matched to
 * fields.
 */
#include "model/json_codec.h"

#include <gtest/gtest.h>

#include "support/json_cases.h"

using test_support::json_failure;

namespace {

// Records of the shape that other modules describe with the toolkit: a
// one-field envelope, a free-form map, a defaulted field in the middle and
// narrow numbers.
struct Transport {
  std::optional<std::string> url;
  std::map<std::string, std::string> parts;
  bool operator==(const Transport&) const = default;
};

struct Envelope {
  Transport data;
  bool operator==(const Envelope&) const = default;
};

struct Sample {
  std::uint8_t small = 0;
  // A non-zero default tells a field left at its default apart from one that was merely zeroed.
  std::uint16_t medium = 7;
  std::vector<std::uint32_t> list;
  nlohmann::json extra;
  bool operator==(const Sample&) const = default;
};

// The order must match the list of names in light_names, which pairs a name with an enumerator by
// position.
enum class Light { Red, Amber, Green };

}  // namespace

namespace model {
// These declarations must come before the read and write definitions below, which define members
// of the JsonCodec specialisations for the four types.
MODEL_JSON_CODEC(Transport);
MODEL_JSON_CODEC(Envelope);
MODEL_JSON_CODEC(Sample);
MODEL_JSON_CODEC(Light);

namespace {
// A missing url is accepted without or_default because the member is optional. A missing map would
// be an error, so parts asks for its default explicitly.
const JsonRecord<Transport> transport_schema("Transport", {
    json_field<&Transport::url>("url"),
    json_field<&Transport::parts>("parts").or_default(),
});
const JsonRecord<Envelope> envelope_schema("Envelope", {json_field<&Envelope::data>("data")});
// Only small and list are required here. The defaulted medium stands between them, so an array has
// to supply it to reach list.
const JsonRecord<Sample> sample_schema("Sample", {
    json_field<&Sample::small>("small"),
    json_field<&Sample::medium>("medium").or_default(),
    json_field<&Sample::list>("list"),
    json_field<&Sample::extra>("extra").or_default(),
});
const JsonEnum<Light> light_names("Light", {"red", "amber", "green"});
}  // namespace

void JsonCodec<Transport>::write(JsonWriter& w, const Transport& v) { transport_schema.write(w, v); }
Result<Transport> JsonCodec<Transport>::read(const JsonValue& v) { return transport_schema.read(v); }
void JsonCodec<Envelope>::write(JsonWriter& w, const Envelope& v) { envelope_schema.write(w, v); }
Result<Envelope> JsonCodec<Envelope>::read(const JsonValue& v) { return envelope_schema.read(v); }
void JsonCodec<Sample>::write(JsonWriter& w, const Sample& v) { sample_schema.write(w, v); }
Result<Sample> JsonCodec<Sample>::read(const JsonValue& v) { return sample_schema.read(v); }
void JsonCodec<Light>::write(JsonWriter& w, const Light& v) { light_names.write(w, v); }
Result<Light> JsonCodec<Light>::read(const JsonValue& v) { return light_names.read(v); }
}  // namespace model

namespace {

TEST(JsonCodecTest, NestedRecordsWithMapsAndDefaults) {
  // The input names parts before url and repeats the key "2". The record keeps "c", and writing
  // restores schema order, with url first.
  auto read = model::from_json<Envelope>(R"({"data":{"parts":{"2":"b","1":"a","2":"c"},"url":null}})");
  ASSERT_TRUE(read.ok());
  // A free-form map keeps the last of a repeated key.
  EXPECT_EQ(read->data.parts, (std::map<std::string, std::string>{{"1", "a"}, {"2", "c"}}));
  EXPECT_EQ(read->data.url, std::nullopt);
  EXPECT_EQ(*model::to_json(*read), R"({"data":{"url":null,"parts":{"1":"a","2":"c"}}})");

  // An empty second string means that the read must succeed; otherwise it is the expected message.
  // A default covers an absent field, not an explicit null, so "parts":null is refused. An array
  // fills fields by position: [{}] supplies data, while an empty array is too short even for
  // Transport, whose two fields may both be left out of an object.
  test_support::expect_json_reads<Envelope>({
      {R"({"data":{}})", ""},
      {R"({"data":{"parts":null}})", "invalid type: null, expected a map"},
      {R"({"data":{"parts":{"1":5}}})", "invalid type: integer `5`, expected a string"},
      {R"({"data":null})", "invalid type: null, expected struct Transport"},
      {R"({})", "missing field `data`"},
      {R"([{}])", ""},
      {R"([])", "invalid length 0, expected struct Envelope with 1 element"},
      {R"([{},{}])", "invalid length 2, expected struct Envelope with 1 element"},
      {R"({"data":[]})", "invalid length 0, expected struct Transport with 2 elements"},
  });
}

TEST(JsonCodecTest, NumbersMustFitTheirWidth) {
  // Values at and just past a width's limit are paired, such as 255 and 256 for u8. A number out
  // of range is an invalid value, while 2.0 is an invalid type, because a floating point number is
  // not taken for an integer even when it is whole.
  test_support::expect_json_reads<Sample>({
      {R"({"small":255,"list":[]})", ""},
      {R"({"small":256,"list":[]})", "invalid value: integer `256`, expected u8"},
      {R"({"small":1,"medium":65536,"list":[]})", "invalid value: integer `65536`, expected u16"},
      {R"({"small":1,"medium":-1,"list":[]})", "invalid value: integer `-1`, expected u16"},
      {R"({"small":1,"list":[4294967295,4294967296]})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"small":1,"list":[1,2.0]})", "invalid type: floating point `2.0`, expected u32"},
      {R"({"small":true,"list":[]})", "invalid type: boolean `true`, expected u8"},
      {R"({"small":1,"list":{}})", "invalid type: map, expected a sequence"},
  });

  auto read = model::from_json<Sample>(R"({"list":[3],"small":1,"extra":{"z":[1.5,"x"],"a":null}})");
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->medium, 7);  // the default-constructed value
  // Fields come out in schema order whatever the input order was. Inside extra the keys are
  // sorted, since nlohmann's objects keep them that way.
  EXPECT_EQ(*model::to_json(*read), R"({"small":1,"medium":7,"list":[3],"extra":{"a":null,"z":[1.5,"x"]}})");
  // By position, 1 is small, 2 is medium and [] is list; the trailing extra falls back to its
  // default. With only [1,2] the required list has no element, hence the length error below.
  auto positional = model::from_json<Sample>("[1,2,[]]");
  ASSERT_TRUE(positional.ok());
  EXPECT_EQ(positional->extra, nlohmann::json());
  EXPECT_EQ(json_failure(model::from_json<Sample>("[1,2]")), "invalid length 2, expected struct Sample with 4 elements");
}

TEST(JsonCodecTest, EnumerationsReadExactNames) {
  // A value may be the bare name or an object with the name as its key and null as its value.
  // Names are compared exactly, so case and spaces count.
  test_support::expect_json_reads<Light>({
      {R"("amber")", ""},
      {R"({"green":null})", ""},
      {R"("Amber")", "unknown variant `Amber`, expected one of `red`, `amber`, `green`"},
      {R"(" amber")", "unknown variant ` amber`, expected one of `red`, `amber`, `green`"},
      {R"("")", "unknown variant ``, expected one of `red`, `amber`, `green`"},
      {"1", "invalid type: integer `1`, expected enum Light"},
      {"[\"red\"]", "invalid type: sequence, expected enum Light"},
      {R"({"green":"x"})", "invalid type: string \"x\", expected unit variant"},
  });
  EXPECT_EQ(*model::from_json<Light>(R"({"green":null})"), Light::Green);
  EXPECT_EQ(*model::to_json(Light::Amber), R"("amber")");
}

}  // namespace
