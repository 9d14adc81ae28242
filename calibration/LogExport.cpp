#include "calibration/LogExport.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/Commands.h"
#include "platform/DataRoot.h"
#include "platform/Folders.h"

namespace calibration {
namespace {

struct ExportedFile {
    const char* source;
    const char* name;
};

constexpr ExportedFile EXPORTED_FILES[] = {
    {"/mnt/nv_data/autocal.log", "autocal.log"},
    {"/mnt/nv_data/autocal-verbose.log", "autocal-verbose.log"},
    {"/mnt/nv_data/autocal.cfg", "autocal.cfg"},
    {"/mnt/nv_data/cal.dat", "cal.dat"},
    {"/mnt/nv_data/tuning.dat", "tuning.dat"},
};

// A stick holding this many export folders is not worth searching further.
constexpr int MAX_EXPORT_FOLDERS = 100000;

// Creates the first free export folder; empty when none could be made.
std::string createExportFolder() {
    namespace fs = std::filesystem;
    for (int n = 0; n < MAX_EXPORT_FOLDERS; ++n) {
        const std::string folder = std::string(EXPORT_FOLDER) + "-" + std::to_string(n);
        const std::string host = platform::hostPath(folder);
        if (::mkdir(host.c_str(), 0755) == 0) return folder;
        // Only something already there under that name sends us on to the next number.
        if (errno != EEXIST) return {};
    }
    return {};
}

}  // namespace

int exportLogs(std::atomic<int>& status) {
    status.store(EXPORT_RUNNING);
    platform::CommandRunner& run = platform::commands();
    if (run.mountCheck(EXPORT_STICK) != 0) {
        status.store(EXPORT_FAILED);
        return EXPORT_FAILED;
    }
    const std::string folder = createExportFolder();
    if (folder.empty()) {
        status.store(EXPORT_FAILED);
        return EXPORT_FAILED;
    }
    bool copied = true;
    for (const ExportedFile& file : EXPORTED_FILES) {
        copied = run.copy(file.source, folder + "/" + file.name) == 0 && copied;
    }
    run.sync();
    const int result = copied ? EXPORT_DONE : EXPORT_FAILED;
    status.store(result);
    return result;
}

}  // namespace calibration
