#include "leaderboard/pg_store.hpp"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <system_error>

#include "leaderboard/pg_store_module.hpp"
#include "base/diagnostics.hpp"

namespace tolvane::leaderboard {

namespace {

// The module is looked for only beside the running executable, where the
// build puts it: never on a path taken from the environment, which would let
// whoever sets the environment run code in the server.
Result<const pg_module::Interface*> load_module() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return Error{"cannot find the running executable: " + error.message()};
    const std::string path = (executable.parent_path() / pg_module::kFileName).string();
    // Loaded for good: stores and threads made by the module may outlive any
    // one caller, so it is never unloaded.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return Error{::dlerror()};
    ::dlerror();
    void* symbol = ::dlsym(handle, pg_module::kEntrySymbol);
    if (symbol == nullptr) {
        const char* text = ::dlerror();
        return Error{text != nullptr ? text : std::string(path + ": no entry point")};
    }
    const pg_module::Interface* module = reinterpret_cast<pg_module::EntryPoint>(symbol)();
    if (module == nullptr || module->version != pg_module::kInterfaceVersion) {
        return Error{path + ": built for another version of this program"};
    }
    module->use_server_log(diagnostics::server());
    return module;
}

// Loads once per process; a failure is remembered and reported on every call.
Result<const pg_module::Interface*> module() {
    static std::once_flag once;
    static Result<const pg_module::Interface*> loaded = Error{"not loaded"};
    std::call_once(once, [] {
        loaded = load_module();
        if (!loaded) loaded = Error{"cannot load the PostgreSQL store: " + loaded.error()};
    });
    return loaded;
}

}  // namespace

Result<std::unique_ptr<Store>> open_pg_store(const std::string& conninfo) {
    const auto loaded = module();
    if (!loaded) return Error{loaded.error()};
    return loaded.value()->open(conninfo);
}

Result<std::uint64_t> import_into_pg(const std::string& conninfo, const std::string& source,
                                     std::span<const ImportedRow> rows) {
    const auto loaded = module();
    if (!loaded) return Error{loaded.error()};
    return loaded.value()->import_rows(conninfo, source, rows);
}

}  // namespace tolvane::leaderboard
