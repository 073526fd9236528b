// /api/run: a command line run in-process over the session's files.
#include <string>
#include <vector>

#include "serve/routes.h"
#include "serve/run_in_session.h"

namespace ambrix_ir::serve {

namespace {

bool has(const std::vector<std::string>& args, const char* word) {
    for (const std::string& arg : args) {
        if (arg == word) return true;
    }
    return false;
}

// The tuning file an apply named: the first argument naming a session
// file that is one.
std::string appliedName(const std::vector<std::string>& args, const SessionFiles& files) {
    for (size_t i = 1; i < args.size(); ++i) {
        std::optional<FileInfo> info = files.info(args[i]);
        if (info && info->kind == FileKind::Tuning) return info->name;
    }
    return "";
}

}  // namespace

void addRunRoutes(Workbench& workbench) {
    workbench.http().Post("/api/run", [&workbench](const httplib::Request& request, httplib::Response& response) {
        std::vector<std::string> args = runArguments(jsonBody(request));
        if (std::optional<std::string> refused = runRefusal(args)) throw badRequest(*refused);
        RunResult run = runInSession(args, workbench.files(), workbench.hubLock());
        if (args[0] == "apply" && run.exitStatus == kExitOk && !has(args, "--dry-run")) {
            workbench.markApplied(appliedName(args, workbench.files()));
        }
        nlohmann::json written = nlohmann::json::array();
        for (const FileInfo& info : run.written) {
            written.push_back({{"name", info.name}, {"size", info.size}, {"kind", kindName(info.kind)}});
        }
        answer(response, {{"exitStatus", run.exitStatus},
                          {"stdout", run.out},
                          {"stderr", run.err},
                          {"written", written}});
    });
}

}  // namespace ambrix_ir::serve
