// Placeholder unit so the core library always has a member while the engine grows.
namespace dravik {
const char *EngineBuildTag() { return "dravik"; }
}  // namespace dravik
