// /api/run: a command line run in-process over the session's files.
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "serve/routes.h"
#include "serve/run_in_session.h"

namespace ambrix_ir::serve {

namespace {

// Compares whole arguments, so "--dry-run=1" is not "--dry-run".
bool has(const std::vector<std::string>& args, const char* word) {
    for (const std::string& arg : args) {
        if (arg == word) return true;
    }
    return false;
}

// The tuning file an apply named: the first argument naming a session
// file that is one.
std::string appliedName(const std::vector<std::string>& args, const SessionFiles& files) {
    // Starts after the command word. Options drop out by themselves, as no session file's name
    // begins with '-'. The result is empty when no argument names a tuning file.
    for (size_t i = 1; i < args.size(); ++i) {
        std::optional<FileInfo> info = files.info(args[i]);
        if (info && info->kind == FileKind::Tuning) return info->name;
    }
    return "";
}

// The value of `option` ("--expect PLAN" or "--expect=PLAN"), or "".
std::string optionValue(const std::vector<std::string>& args, const std::string& option) {
    for (size_t i = 1; i < args.size(); ++i) {
        if (args[i] == option && i + 1 < args.size()) return args[i + 1];
        if (args[i].compare(0, option.size() + 1, option + "=") == 0) return args[i].substr(option.size() + 1);
    }
    return "";
}

// The plans the session's dry runs left, each with the session's tuning file
// as the dry run read it: a plan is applied only while that file still
// holds the set the dry run showed, whichever tab edited it since.
class DryRunPlans {
public:
    struct Source {
        std::string tuning;
        std::string bytes;
    };

    void remember(const std::string& plan, Source source) {
        std::lock_guard<std::mutex> lock(mutex_);
        plans_[plan] = std::move(source);
    }
    std::optional<Source> find(const std::string& plan) const {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = plans_.find(plan);
        if (found == plans_.end()) return std::nullopt;
        return found->second;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, Source> plans_;
};

std::string bytesOf(const SessionFiles& files, const std::string& name) {
    FileBytes bytes = files.find(name);
    return bytes ? std::string(*bytes) : std::string();
}

// Why the plan of `args` (apply --expect PLAN) is not applied here, or "".
std::string stalePlan(const std::vector<std::string>& args, const DryRunPlans& plans,
                      const SessionFiles& files) {
    std::string plan = optionValue(args, "--expect");
    std::optional<DryRunPlans::Source> source = plans.find(plan);
    if (plan.empty() || !source || bytesOf(files, source->tuning) == source->bytes) return "";
    return "ambrix-ir serve: " + source->tuning + " changed since the dry run that made " + plan +
           " (an edit in this tab or another); nothing written: make a dry run again\n";
}

}  // namespace

void addRunRoutes(Workbench& workbench) {
    auto plans = std::make_shared<DryRunPlans>();
    workbench.http().Post("/api/run", [&workbench, plans](const httplib::Request& request, httplib::Response& response) {
        std::vector<std::string> args = runArguments(jsonBody(request));
        if (std::optional<std::string> refused = runRefusal(args)) throw badRequest(*refused);
        bool applies = args[0] == "apply";
        std::string stale = applies ? stalePlan(args, *plans, workbench.files()) : "";
        if (!stale.empty()) {
            // Refused as the command would refuse a plan: exit status 1, nothing written.
            answer(response, {{"exitStatus", kExitHubFailed},
                              {"stdout", ""},
                              {"stderr", stale},
                              {"written", nlohmann::json::array()},
                              {"stalePlan", true}});
            return;
        }
        std::string tuning = applies ? appliedName(args, workbench.files()) : "";
        std::string tuningBytes = tuning.empty() ? "" : bytesOf(workbench.files(), tuning);
        RunResult run = runInSession(args, workbench.files(), workbench.hubLock());
        bool dryRun = has(args, "--dry-run");
        if (applies && run.exitStatus == kExitOk && dryRun && !tuning.empty() && !run.written.empty()) {
            plans->remember(run.written.front().name, {tuning, tuningBytes});
        }
        if (applies && run.exitStatus == kExitOk && !dryRun) {
            std::string plan = optionValue(args, "--expect");
            std::optional<DryRunPlans::Source> planned = plans->find(plan);
            workbench.markApplied(planned ? planned->tuning : tuning.empty() ? plan : tuning);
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
