/*
 * Runs a tool command inside the server, with string streams for its output and the session's
 * files for its paths. A caller asks runRefusal first, then hands the same arguments to
 * runInSession, which takes the hub's lock only for the commands touchesHub names. A recorder
 * placed between the tool and the files notes what was written, and the result lists it with the
 * exit status and both outputs.
 */
#include "serve/run_in_session.h"
#include "serve/shown_input.h"

#include <algorithm>
#include <sstream>

#include "tool.h"

namespace ambrix_ir::serve {

namespace {

const char* const kAllowed[] = {"decode", "diff", "encode", "check", "map", "which", "where",
                                "read", "apply", "versions"};
const char* const kAllowedTrace[] = {"show", "diff", "block", "tuning"};
// Decides who takes the hub's lock: a command that reaches the hub but is not listed here would
// run without it.
const char* const kHubCommands[] = {"read", "apply", "versions"};

// Taking the array by reference keeps its size, and the std::string on one side makes the
// comparison one of text, not of pointers.
template <size_t N>
bool among(const std::string& word, const char* const (&words)[N]) {
    return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

std::string listed(const char* const* first, const char* const* last) {
    std::string text;
    for (const char* const* word = first; word != last; ++word) text += (text.empty() ? "" : ", ") + std::string(*word);
    return text;
}

// Passes the store's files through and remembers which were written.
class WriteRecorder : public FileStore {
public:
    explicit WriteRecorder(SessionFiles& files) : files_(files) {}
    FileBytes find(const std::string& name) const override { return files_.find(name); }
    void checkName(const std::string& name) const override { files_.checkName(name); }
    void put(const std::string& name, std::string data) override {
        files_.put(name, std::move(data));
        // Noted after the put, so a put that throws leaves no name behind. A file written twice
        // keeps its first place.
        if (std::find(written_.begin(), written_.end(), name) == written_.end()) written_.push_back(name);
    }
    const std::vector<std::string>& written() const { return written_; }

private:
    SessionFiles& files_;
    std::vector<std::string> written_;
};

}  // namespace

std::optional<std::string> runRefusal(const std::vector<std::string>& args) {
    // No arguments give an empty command, which is in no list and is refused as "no command".
    std::string command = args.empty() ? "" : args[0];
    if (command == "trace") {
        // For trace the second word decides; "trace" alone falls through to the refusal.
        if (args.size() > 1 && among(args[1], kAllowedTrace)) return std::nullopt;
        return "trace " + (args.size() > 1 ? shownInput(args[1]) : std::string()) +
               ": not run here; the trace commands run here are " +
               listed(std::begin(kAllowedTrace), std::end(kAllowedTrace));
    }
    if (!among(command, kAllowed)) {
        return (command.empty() ? std::string("no command") : shownInput(command) + ": not run here") +
               "; the commands run here are " + listed(std::begin(kAllowed), std::end(kAllowed)) +
               " and trace " + listed(std::begin(kAllowedTrace), std::end(kAllowedTrace));
    }
    if (command == "apply") {
        for (const std::string& arg : args) {
            // Catches both forms, "--watch" and "--watch=5", at any place among the arguments.
            if (arg == "--watch" || arg.compare(0, 8, "--watch=") == 0) {
                return "apply --watch: not run here; it runs until stopped, which a terminal does";
            }
        }
    }
    return std::nullopt;
}

bool touchesHub(const std::vector<std::string>& args) {
    return !args.empty() && among(args[0], kHubCommands);
}

RunResult runInSession(const std::vector<std::string>& args, SessionFiles& files, std::mutex& hub) {
    std::istringstream in;
    std::ostringstream out, err;
    WriteRecorder store(files);
    // The input stream is empty, so a command that reads it meets its end at once instead of
    // waiting.
    ToolIo io{in, out, err, false, false, nullptr, "", &store};
    std::vector<const char*> argv = {"ambrix-ir"};
    // The pointers borrow from args, which must stay unchanged until runTool returns.
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    // Deferred, so that a command such as decode runs even while the hub is busy. If runTool
    // throws, the lock is released on the way out.
    std::unique_lock<std::mutex> lock(hub, std::defer_lock);
    if (touchesHub(args)) lock.lock();
    int status = runTool(static_cast<int>(argv.size()), argv.data(), io);
    if (lock.owns_lock()) lock.unlock();
    RunResult result{status, out.str(), err.str(), {}};
    for (const std::string& name : store.written()) {
        // Looked up after the run, so a file written several times is reported in its last state;
        // a name no longer found is left out.
        if (std::optional<FileInfo> info = files.info(name)) result.written.push_back(*info);
    }
    return result;
}

}  // namespace ambrix_ir::serve
