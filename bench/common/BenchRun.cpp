// SPDX-License-Identifier: MIT
#include "BenchRun.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {

// The client's code reads the machine's hive and writes the user's (a dialog's pane state):
// benchmarks keep to hives of their own, as the tests do, unless the caller names some.
class PrivateHives {
public:
    PrivateHives() {
        if (std::getenv("ZORVANT_MACHINE_REG") && std::getenv("ZORVANT_USER_REG"))
            return;
        std::string folder = (std::filesystem::temp_directory_path() / "zvbench.XXXXXX").string();
        if (!::mkdtemp(folder.data()))
            return;
        m_folder = folder;
        ::setenv("ZORVANT_MACHINE_REG", (m_folder + "/machine.reg").c_str(), 0);
        ::setenv("ZORVANT_USER_REG", (m_folder + "/user.reg").c_str(), 0);
    }
    ~PrivateHives() {
        std::error_code ignored;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ignored);
    }
    PrivateHives(const PrivateHives &) = delete;
    PrivateHives &operator=(const PrivateHives &) = delete;

private:
    std::string m_folder;
};

} // namespace

int RunBenchmarks(int &argc, char **argv) {
    const PrivateHives hives;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
