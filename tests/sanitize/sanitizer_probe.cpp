// sanitizer_probe webkit | ours
//   webkit: releases JavaScript contexts while this program holds shared
//           pointers of its own, so that JavaScriptCore's release of its
//           shared_ptr control blocks runs through our instrumented copies;
//           must end with 0.
//   ours:   calls a member function through a pointer to the wrong type in
//           this program's own code; the run must report it.
#include <jsc/jsc.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace corvanta_probe {

struct Upload {
  virtual ~Upload() = default;
  virtual int parts() const { return 1; }
};

struct Edit {
  virtual ~Edit() = default;
  virtual int versions() const { return 2; }
};

__attribute__((noinline)) int count_parts(const Upload* upload) { return upload->parts(); }

int release_javascript_contexts() {
  auto held = std::make_shared<Upload>();
  std::shared_ptr<Upload> copy = held;
  for (int round = 0; round < 3; ++round) {
    JSCContext* context = jsc_context_new();
    JSCValue* value = jsc_context_evaluate(context, "JSON.stringify([1, 2, 3].map(n => ({n})))", -1);
    char* text = jsc_value_to_string(value);
    const bool evaluated = std::strcmp(text, R"([{"n":1},{"n":2},{"n":3}])") == 0;
    g_free(text);
    g_object_unref(value);
    g_object_unref(context);
    if (!evaluated) return 1;
  }
  return copy->parts() == 1 ? 0 : 1;
}

int call_through_the_wrong_type() {
  Edit edit;
  return count_parts(reinterpret_cast<const Upload*>(&edit));
}

}  // namespace corvanta_probe

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "webkit") == 0) return corvanta_probe::release_javascript_contexts();
  if (argc == 2 && std::strcmp(argv[1], "ours") == 0) {
    std::printf("%d\n", corvanta_probe::call_through_the_wrong_type());
    return 0;
  }
  std::fprintf(stderr, "usage: sanitizer_probe webkit|ours\n");
  return 2;
}
