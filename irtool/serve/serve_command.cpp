// ambrix-ir serve: the workbench, one page and its API from this process.
#include <errno.h>
#include <stdint.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "commands.h"
#include "errors.h"
#include "serve/page_opener.h"
#include "serve/readings_sampler.h"
#include "serve/routes.h"
#include "serve/start_files.h"
#include "serve/state_folder.h"

namespace ambrix_ir {

namespace {

using serve::Workbench;

// serveWorkbench calls each entry once on the same Workbench, before the port is bound, so no
// request can arrive while routes are still being added. A new group of routes needs its entry
// here to be served.
const serve::RouteGroup kRouteGroups[] = {
    serve::addPageRoutes,
    serve::addSessionRoutes,
    serve::addBenchRoutes,
    serve::addRunRoutes,
    serve::addHubRoutes,
    serve::addTraceRoutes,
};

// The option parser writes into these fields and serveWorkbench reads them afterwards; the initial
// values stand for options that were not given.
struct ServeOptions {
    int port = 8765;
    std::string listen;
    bool open = false;
    bool address = false;
    std::vector<std::string> allowedHosts;
    std::vector<std::string> traces;
    std::string tuning, limits, block;
    uint64_t maxSession = serve::kDefaultSessionLimit;
};

// "4096", "64K", "256M", "1G": bytes, or KiB, MiB, GiB; nullopt for
// anything else, or past 2^64.
std::optional<uint64_t> sizeBytes(const std::string& text) {
    // "64K" gives digits = 2 and unit "K", so shift becomes 10 and the result is 64 << 10 = 65536.
    // Text with no unit has no such position, and the whole length counts as digits.
    size_t digits = text.find_first_not_of("0123456789");
    if (digits == std::string::npos) digits = text.size();
    std::string unit = text.substr(digits);
    // Stays -1 for a unit not listed below, such as "KB", which is then refused.
    int shift = -1;
    if (unit.empty()) shift = 0;
    if (unit == "K" || unit == "k") shift = 10;
    if (unit == "M" || unit == "m") shift = 20;
    if (unit == "G" || unit == "g") shift = 30;
    // Nineteen digits at most keep stoull from throwing: 9999999999999999999 is still below 2^64.
    // No leading digit, as in "K" or "-1", is refused here too.
    if (digits == 0 || digits > 19 || shift < 0) return std::nullopt;
    uint64_t value = std::stoull(text.substr(0, digits));
    // Tested before the shift, since bits shifted out would be lost silently. With G the largest
    // value allowed is 17179869183 (2^34 - 1); one more would shift to 2^64 and come out as 0.
    if (value > (UINT64_MAX >> shift)) return std::nullopt;
    return value << shift;
}

// Compares the text and resolves nothing; the answer decides only whether serveWorkbench prints
// its warnings.
bool isLoopback(const std::string& address) {
    return address == "localhost" || address == "::1" || address == "[::1]" ||
           address.compare(0, 4, "127.") == 0;
}

// Only SO_REUSEADDR: with SO_REUSEPORT a second server would share the
// port instead of being told it is taken.
void socketOptions(int socket) {
    int yes = 1;
    // Lets a restarted server bind the port while connections of the previous one are still in
    // TIME_WAIT.
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

// One name for three uses: serveWorkbench writes the file after binding and removes it at the end,
// and printAddress reads it in another process.
const char kAddressFile[] = "address";

// --address: the running server's page address, from its state folder.
void printAddress(ToolIo& io) {
    serve::StateFolder state(serve::defaultStateFolder());
    std::optional<std::string> address = state.read(kAddressFile);
    // An empty file counts as no server, the same as a missing one.
    if (!address || address->empty()) {
        throw badInput("no workbench is serving from " + state.path() + ": start one with ambrix-ir serve");
    }
    // No newline is added, because the stored text already ends in one.
    io.out << *address;
    checkOutput(io);
}

// The folder the working set outlives the server in; without one the
// server still serves, and says what is lost.
std::optional<serve::StateFolder> stateFolder(ToolIo& io) {
    serve::StateFolder state(serve::defaultStateFolder());
    try {
        state.prepare();
    } catch (const ToolError& error) {
        say(io, std::string(error.what()) + "; the page's edits will not outlive this server");
        // With nullopt the caller skips the state folder, the address file and its removal, but
        // serves all the same.
        return std::nullopt;
    }
    return state;
}

// Returns only once the server has ended. What can fail on bad input, the start files and the
// bind, comes before the watcher thread is started, so a throw there leaves no thread to join.
void serveWorkbench(const ServeOptions& options, ToolIo& io) {
    if (options.address) {
        printAddress(io);
        return;
    }
    std::string address = options.listen.empty() ? "127.0.0.1" : options.listen;
    if (!isLoopback(address)) {
        say(io, "listening on " + address + ": anyone who can reach it and has the URL can change the hub");
        if (options.allowedHosts.empty()) {
            say(io, "the page answers to " + address + " and the loopback names only: name the machine as the "
                    "browser reaches it with --allow-host NAME");
        }
    }
    Workbench workbench({options.listen.empty() ? "" : address, serve::newToken(), options.allowedHosts});
    // Filled by position: tuning, limits and block are all strings, so swapping two of them would
    // still compile.
    serve::StartFiles start{options.traces, options.tuning, options.limits, options.block};
    serve::addStartFiles(start, workbench.files(), io);
    std::optional<serve::StateFolder> state = stateFolder(io);
    if (state) workbench.keepStateIn(*state);
    // Until this call the default limit applies. A lower limit removes no file already held; it
    // only leaves no room for more.
    workbench.files().limitTo(options.maxSession);
    for (serve::RouteGroup addRoutes : kRouteGroups) addRoutes(workbench);

    serve::GuardedServer& http = workbench.http();
    // Has to come before the bind, which is when the socket is made and the options are applied.
    http.set_socket_options(socketOptions);
    // An IPv6 address needs brackets to keep its colons apart from the port's: "::1" is shown as
    // "[::1]:8765". Only the URL and messages use this form; the bind takes the address as given.
    std::string shown = address.find(':') != std::string::npos && address.front() != '[' ? "[" + address + "]"
                                                                                         : address;
    // Cleared so that a bind failing without setting errno is not explained by an older error.
    errno = 0;
    int port = options.port;
    // For port 0, bind_to_any_port returns the port the system chose, or a negative number on
    // failure, and the URL must carry that port. The message below uses options.port, as port may
    // by then have been overwritten.
    bool bound = port == 0 ? (port = http.bind_to_any_port(address)) > 0 : http.bind_to_port(address, port);
    if (!bound) {
        // Copied at once, since the calls that build the message may change errno.
        int error = errno;
        std::string reason = error != 0 ? strerror(error) : "cannot listen there";
        throw badInput(shown + ":" + std::to_string(options.port) + ": " + reason +
                       (error == EADDRINUSE ? "; pick another with --port" : ""));
    }
    http.deepenBacklog();
    // The token sits in the fragment, which browsers do not send with a request. This same string,
    // with a newline, is what the end of the function compares to recognise its own address file.
    std::string url = "http://" + shown + ":" + std::to_string(port) + "/#token=" + workbench.identity().token;
    io.out << url << "\n";
    checkOutput(io);
    if (state) {
        try {
            // Written only after the bind succeeded, so a server that could not get its port does
            // not overwrite the address of the one already running.
            state->write(kAddressFile, url + "\n");
        } catch (const ToolError& error) {
            say(io, std::string(error.what()) + "; serve --address will not find this server");
        }
    }
    // Declared outside the if so that the opener lives until this function returns.
    std::optional<serve::PageOpener> opened;
    if (options.open) opened.emplace(url, io);

    // SIGINT and SIGTERM are taken by one thread, which stops the server:
    // blocked here, so every thread the server starts inherits the block.
    sigset_t ending, previous;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &ending, &previous);
    // Readings from the start, in a thread that inherits the block too.
    serve::ReadingsSampler sampler(workbench);
    // Takes the set by value and the server by reference; the join below comes before http goes
    // out of scope. stop() makes listen_after_bind return in the main thread.
    std::thread watcher([&http, ending] {
        int signal = 0;
        sigwait(&ending, &signal);
        http.stop();
    });
    http.listen_after_bind();
    // Woken, should the server have ended otherwise; after a signal it is
    // ending already and the one sent here is dropped with it.
    // NOLINTNEXTLINE(bugprone-bad-signal-to-kill-thread): the watcher blocks it and takes it in sigwait
    pthread_kill(watcher.native_handle(), SIGTERM);
    // Needed on the way out: destroying a std::thread that is still joinable terminates the
    // process.
    watcher.join();
    // Gives the caller back the signal mask it had, once no watcher is left to take the two
    // signals.
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // Only this server's: a later one's address stays.
    if (state && state->read(kAddressFile) == url + "\n") state->remove(kAddressFile);
}

}  // namespace

void addServeCommand(Commands& commands) {
    ToolIo& io = commands.io;
    // Shared because parsing and the run happen after this function has returned: the callback's
    // copy keeps alive the fields the options below write to. io is held by reference and must
    // outlive the callback.
    auto options = std::make_shared<ServeOptions>();
    CLI::App* command = commands.add(
        "serve", "the workbench: a page and its API, served from this process",
        {{kExitOk, "ended by SIGINT or SIGTERM"}, kBadInputStatus},
        [options, &io] { serveWorkbench(*options, io); });
    command->add_option("--port", options->port, "the port; 0 takes a free one (default 8765)")
        ->type_name("N")
        ->transform(wholeNumber(0, 65535));
    command->add_option("--listen", options->listen,
                        "listen on this address rather than 127.0.0.1 (a warning says who can reach it)")
        ->type_name("ADDR");
    command->add_option("--allow-host", options->allowedHosts,
                        "a name the browser reaches the server by, which the Host header may give besides "
                        "the --listen address and the loopback names (repeatable)")
        ->type_name("NAME");
    command->add_flag("--open", options->open,
                      "also open the page in the browser $BROWSER names, or with xdg-open, through a file only "
                      "this user may read, so that the token is on no command line");
    command->add_flag("--address", options->address,
                      "print the running server's page address, with its token, and end");
    command->add_option("--max-session", options->maxSession,
                        "the most bytes the files uploaded or written may hold together (default 256M); "
                        "K, M and G are 1024, 1024^2 and 1024^3 bytes")
        ->transform(CLI::Validator(
            [](std::string& text) {
                // Rewrites the argument before it is converted to a number: "64K" becomes "65536".
                // An empty return means accepted; other text is the error shown.
                std::optional<uint64_t> bytes = sizeBytes(text);
                if (!bytes) return text + ": not a size: a number of bytes, with K, M or G after it or not";
                text = std::to_string(*bytes);
                return std::string();
            },
            ""))
        ->type_name("SIZE");
    command->add_option("--trace", options->traces, "a trace for the session (repeatable)")->type_name("FILE");
    command->add_option("--tuning", options->tuning, "a tuning file for the session")->type_name("FILE");
    command->add_option("--limits", options->limits, "a limits file for the session")->type_name("FILE");
    command->add_option("--block", options->block, "a block file for the session")->type_name("FILE");
    // The sizes and times in this text are written out by hand, so a change to
    // kDefaultSessionLimit or another limit needs the same change here, and in the help of
    // --max-session.
    command->footer(
        "Prints the page's URL, with the session's token after #token=, and serves until SIGINT "
        "(Ctrl-C) or SIGTERM. The page runs the same commands as this command line (decode, diff, "
        "encode, check, map, which, where, read, apply, versions, trace show, diff, block and "
        "tuning) over the session's files: those named here, read once at start under their "
        "base names, and those the page uploads or a command writes; no other path is opened. "
        "Requests must name this server in Host, come from its page and carry the token. The page's "
        "working set is kept in a state folder (mode 0700): FILE.serve beside AMBRIX_SIM_STATE's FILE "
        "when that is set, else $XDG_CACHE_HOME/ambrix-ir/serve (~/.cache/ambrix-ir/serve), so that "
        "a reload or a restarted server gives it back; it also holds the running server's address, "
        "which --address prints for a page that lost its token. A caller "
        "has 5 s for a request's line and headers, 2 s idle between requests and 2 s for each "
        "piece of a body; a JSON body holds at most 4 MiB nested at most 64 deep, an upload a "
        "trace of 256 MiB, and the files uploaded or written 256 MiB together (--max-session). "
        "See irtool/serve/README.md for the API and docs/workbench.md for the limits.");
}

}  // namespace ambrix_ir
