/*
 * Checks how command arguments are read from JSON: a reader gets a key and a type, and a mismatch
 * is recorded in the Arguments object instead of being thrown. Small reader functions turn each
 * typed read back into JSON, so one table can hold cases for every type. Callers read their keys
 * first and ask refused() afterwards; the remaining tests fix which refusal is kept and what its
 * text names.
 */
#include "app/commands/arguments.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using commands::Arguments;
using nlohmann::json;

// Has no task keys at all and is still accepted by the table below, so those keys are optional in
// a destination.
const json destination = {{"client_uuid", "5a0c5f0e-0d7e-4c2b-9b8e-1f2a3b4c5d6e"},
                          {"client_name", "Acme"},
                          {"folder_uuid", nullptr},
                          {"folder_name", ""},
                          {"destination", "uploads"}};

// Takes the object by value, so the shared destination constant stays unchanged when a case swaps
// one field.
json with(json object, const char* key, json value) {
  object[key] = std::move(value);
  return object;
}

// Reads the key `k` as one type and gives what was read, written as JSON.
using Read = std::function<json(Arguments&)>;

const Read text = [](Arguments& a) { return json(a.text("k")); };
// An absent value is written as JSON null, so a missing key and an explicit null look the same
// here, as they should for optional keys.
const Read optional_text = [](Arguments& a) {
  auto v = a.optional_text("k");
  return v ? json(*v) : json(nullptr);
};
const Read whole_number = [](Arguments& a) { return json(a.whole_number("k")); };
const Read flag = [](Arguments& a) { return json(a.flag("k")); };
const Read path = [](Arguments& a) { return json(a.path("k").string()); };
const Read optional_path = [](Arguments& a) {
  auto v = a.optional_path("k");
  return v ? json(v->string()) : json(nullptr);
};
const Read paths = [](Arguments& a) {
  json out = json::array();
  for (const auto& p : a.paths("k")) out.push_back(p.string());
  return out;
};
// Gives back three of the fields as an array, enough to show that the object was read, with null
// standing for no folder.
const Read place = [](Arguments& a) {
  const auto d = a.destination("k");
  return json{d.client_uuid, d.destination, d.folder_uuid ? json(*d.folder_uuid) : json(nullptr)};
};

// One row of the table. An outcome of JSON null and no outcome are different things: the first is
// an optional key read as absent, the second a refusal.
struct Case {
  const char* what;
  Read read;
  json object;
  // What was read, or none when the key is refused.
  std::optional<json> read_as;
};

TEST(ArgumentsTest, EachTypeReadsItsOwnJsonAndRefusesTheRest) {
  const json missing = json::object();
  // Types are matched strictly, without conversion. Whole numbers run from 0 to 4294967295, the
  // top of 32 unsigned bits, so 4294967296 and -1 are refused. So is 2.0, because JSON holds it as
  // a floating-point value. A flag takes neither 1 nor the text "true". Paths are passed on as
  // written: "../x" is read without being resolved or checked.
  const Case cases[] = {
      {"text", text, {{"k", " Mixed Case "}}, json(" Mixed Case ")},
      {"text empty", text, {{"k", ""}}, json("")},
      {"text number", text, {{"k", 7}}, std::nullopt},
      {"text null", text, {{"k", nullptr}}, std::nullopt},
      {"text missing", text, missing, std::nullopt},
      {"optional text", optional_text, {{"k", "a"}}, json("a")},
      {"optional text null", optional_text, {{"k", nullptr}}, json(nullptr)},
      {"optional text missing", optional_text, missing, json(nullptr)},
      {"optional text bool", optional_text, {{"k", false}}, std::nullopt},
      {"number zero", whole_number, {{"k", 0}}, json(0)},
      {"number top", whole_number, {{"k", 4294967295u}}, json(4294967295u)},
      {"number above top", whole_number, {{"k", 4294967296u}}, std::nullopt},
      {"number negative", whole_number, {{"k", -1}}, std::nullopt},
      {"number fractional", whole_number, {{"k", 1.5}}, std::nullopt},
      {"number whole float", whole_number, {{"k", 2.0}}, std::nullopt},
      {"number string", whole_number, {{"k", "1"}}, std::nullopt},
      {"number null", whole_number, {{"k", nullptr}}, std::nullopt},
      {"number missing", whole_number, missing, std::nullopt},
      {"flag true", flag, {{"k", true}}, json(true)},
      {"flag false", flag, {{"k", false}}, json(false)},
      {"flag number", flag, {{"k", 1}}, std::nullopt},
      {"flag string", flag, {{"k", "true"}}, std::nullopt},
      {"flag missing", flag, missing, std::nullopt},
      {"path", path, {{"k", "/home/a b/x.pdf"}}, json("/home/a b/x.pdf")},
      {"path relative untested", path, {{"k", "../x"}}, json("../x")},
      {"path array", path, {{"k", json::array({"/x"})}}, std::nullopt},
      {"path missing", path, missing, std::nullopt},
      {"optional path", optional_path, {{"k", "/x"}}, json("/x")},
      {"optional path null", optional_path, {{"k", nullptr}}, json(nullptr)},
      {"optional path missing", optional_path, missing, json(nullptr)},
      {"optional path number", optional_path, {{"k", 3}}, std::nullopt},
      {"paths", paths, {{"k", json::array({"/a", "/b"})}}, json::array({"/a", "/b"})},
      {"paths empty", paths, {{"k", json::array()}}, json::array()},
      {"paths one not text", paths, {{"k", json::array({"/a", 1})}}, std::nullopt},
      {"paths string", paths, {{"k", "/a"}}, std::nullopt},
      {"paths null", paths, {{"k", nullptr}}, std::nullopt},
      {"paths missing", paths, missing, std::nullopt},
      {"destination", place, {{"k", destination}},
       json{"5a0c5f0e-0d7e-4c2b-9b8e-1f2a3b4c5d6e", "uploads", nullptr}},
      {"destination missing field", place, {{"k", json{{"client_uuid", "x"}}}}, std::nullopt},
      {"destination field of wrong type", place, {{"k", with(destination, "client_name", 3)}}, std::nullopt},
      {"destination string", place, {{"k", "uploads"}}, std::nullopt},
      {"destination null", place, {{"k", nullptr}}, std::nullopt},
      {"destination missing", place, missing, std::nullopt},
      {"extra keys ignored", text, {{"k", "a"}, {"flag", true}, {"id", 3}}, json("a")},
  };
  for (const auto& c : cases) {
    // Each case needs its own object, because a refusal stays recorded and would spoil the cases
    // after it.
    Arguments args("retry", c.object);
    // The read returns a value even when the key is refused. That value means nothing until
    // refused() has been checked, which is why it is compared only in the accepted branch.
    const json read = c.read(args);
    if (c.read_as) {
      EXPECT_FALSE(args.refused()) << c.what << ": " << args.refused()->text();
      EXPECT_EQ(read, *c.read_as) << c.what;
    } else {
      ASSERT_TRUE(args.refused()) << c.what;
      EXPECT_FALSE(args.refused()->ok()) << c.what;
      const auto& text = args.refused()->text();
      // The text must name both the key and the command, so that a refusal can be traced to the
      // call that caused it.
      EXPECT_NE(text.find("`k`"), std::string::npos) << c.what << ": " << text;
      EXPECT_NE(text.find("`retry`"), std::string::npos) << c.what << ": " << text;
    }
  }
}

TEST(ArgumentsTest, TheFirstBadKeyInReadingOrderIsTheOneNamed) {
  // Both keys are bad. The JSON object keeps its keys sorted, with destination before paths, so
  // naming paths shows that the order of the reads decides and not the order of the object.
  Arguments args("accept_drop", {{"paths", "/not-a-list"}, {"destination", 3}});
  (void)args.paths("paths");
  (void)args.destination("destination");
  ASSERT_TRUE(args.refused());
  EXPECT_NE(args.refused()->text().find("`paths`"), std::string::npos) << args.refused()->text();
  EXPECT_EQ(args.refused()->text().find("`destination`"), std::string::npos) << args.refused()->text();
}

TEST(ArgumentsTest, AMissingKeyAndAWrongTypeGiveDifferentReasons) {
  Arguments missing("retry", json::object());
  (void)missing.text("id");
  Arguments wrong("retry", {{"id", 12}});
  (void)wrong.text("id");
  ASSERT_TRUE(missing.refused() && wrong.refused());
  EXPECT_NE(missing.refused()->text(), wrong.refused()->text());
  // For a wrong type the text also says which type was found, here the number 12.
  EXPECT_NE(wrong.refused()->text().find("number"), std::string::npos) << wrong.refused()->text();
}

TEST(ArgumentsTest, AnArgumentObjectThatIsNotAnObjectLacksEveryKey) {
  // The array contains the text "id" as an element, which does not count as having a key of that
  // name. The read must refuse it without throwing.
  Arguments args("cancel", json::array({"id"}));
  (void)args.text("id");
  EXPECT_TRUE(args.refused());
}

}  // namespace
