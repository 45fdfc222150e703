#pragma once
// A throwaway PostgreSQL cluster for tests and benchmarks: initdb in a fresh
// temporary folder, the server listening only on a Unix socket in that folder
// (no TCP at all), stopped and removed when the object goes. As root the
// cluster runs as the unprivileged "postgres" user, since initdb refuses root.
#include <glob.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <pqxx/pqxx>

namespace tolvane::testing {

class PgCluster {
public:
    // `durable` keeps fsync on (for benchmarks); tests run without it.
    explicit PgCluster(bool durable = false) {
        const std::string bin = find_bin_dir();
        if (bin.empty()) {
            error_ = "no PostgreSQL server binaries under /usr/lib/postgresql/*/bin (install the postgresql package)";
            return;
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-pg-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            error_ = "cannot create a temporary folder";
            return;
        }
        dir_ = pattern;
        std::string as_user;
        if (::geteuid() == 0) {
            const passwd* postgres = ::getpwnam("postgres");
            if (postgres == nullptr || ::chown(dir_.c_str(), postgres->pw_uid, postgres->pw_gid) != 0) {
                error_ = "running as root, but there is no \"postgres\" user to run the cluster as";
                return;
            }
            as_user = "runuser -u postgres -- ";
        }
        pg_ctl_ = as_user + "'" + bin + "/pg_ctl' -D '" + (dir_ / "data").string() + "' ";
        const std::string log = (dir_ / "setup.log").string();
        const std::string initdb = as_user + "'" + bin + "/initdb' -D '" + (dir_ / "data").string() +
                                   "' -U tolvane -A trust -E UTF8 --no-sync >'" + log + "' 2>&1";
        if (std::system(initdb.c_str()) != 0) {
            error_ = "initdb failed: " + read(log);
            return;
        }
        const std::string options = "-c listen_addresses='' -k '" + dir_.string() + "'" +
                                    (durable ? "" : " -c fsync=off -c synchronous_commit=off");
        const std::string start = pg_ctl_ + "-l '" + (dir_ / "server.log").string() + "' -w -t 60 -o \"" + options +
                                  "\" start >>'" + log + "' 2>&1";
        if (std::system(start.c_str()) != 0) {
            error_ = "pg_ctl start failed: " + read(log) + read(dir_ / "server.log");
            return;
        }
        started_ = true;
    }

    ~PgCluster() {
        if (started_) {
            const std::string stop = pg_ctl_ + "-m fast -w stop >/dev/null 2>&1";
            [[maybe_unused]] const int stopped = std::system(stop.c_str());
        }
        if (!dir_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
        }
    }
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    // One cluster for a whole test program, started on first use.
    static PgCluster& shared() {
        static PgCluster cluster;
        return cluster;
    }

    bool ok() const { return started_; }
    const std::string& error() const { return error_; }

    std::string conninfo(const std::string& database) const {
        return "host=" + dir_.string() + " user=tolvane dbname=" + database;
    }

    // A new empty database; its connection string.
    std::string create_database() {
        static std::atomic<int> counter{0};
        const std::string name = "tolvane_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        pqxx::connection admin(conninfo("postgres"));
        pqxx::nontransaction tx(admin);
        tx.exec0("CREATE DATABASE " + name);
        return conninfo(name);
    }

private:
    static std::string find_bin_dir() {
        glob_t found{};
        std::vector<std::string> dirs;
        if (::glob("/usr/lib/postgresql/*/bin/initdb", 0, nullptr, &found) == 0) {
            for (std::size_t i = 0; i < found.gl_pathc; ++i)
                dirs.push_back(std::filesystem::path(found.gl_pathv[i]).parent_path().string());
        }
        ::globfree(&found);
        if (dirs.empty()) return {};
        // The newest major version: compare by number, not as text.
        return *std::max_element(dirs.begin(), dirs.end(), [](const std::string& a, const std::string& b) {
            auto major = [](const std::string& d) {
                return std::atoi(std::filesystem::path(d).parent_path().filename().c_str());
            };
            return major(a) < major(b);
        });
    }

    static std::string read(const std::filesystem::path& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path dir_;
    std::string pg_ctl_;
    std::string error_;
    bool started_ = false;
};

}  // namespace tolvane::testing
