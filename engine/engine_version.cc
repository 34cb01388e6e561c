// The embedding layer's version, so the library has a symbol before anything else lands.
namespace kelvara::engine {
extern const char* const kEngineVersion = "1";
}  // namespace kelvara::engine
