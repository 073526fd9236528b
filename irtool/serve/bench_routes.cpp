// The page's working set, kept in serve's state folder: what a reload or
// a restarted server gives back. The server keeps it as the page sent it;
// only the page reads what is in it.
#include <memory>
#include <mutex>
#include <string>

#include "serve/routes.h"

namespace ambrix_ir::serve {

namespace {

const char kBenchFile[] = "bench.json";

}  // namespace

void addBenchRoutes(Workbench& workbench) {
    httplib::Server& http = workbench.http();
    http.Get("/api/bench", [&workbench](const httplib::Request&, httplib::Response& response) {
        const StateFolder* state = workbench.state();
        nlohmann::json saved = nullptr;
        if (state != nullptr) {
            std::optional<std::string> text = state->read(kBenchFile);
            // One that does not read (cut by a full disk, say) is no bench.
            if (text) saved = nlohmann::json::parse(*text, nullptr, false);
            if (saved.is_discarded() || !saved.is_object()) saved = nullptr;
        }
        answer(response, {{"bench", saved}, {"kept", state != nullptr}});
    });
    // One save at a time: two would share the file they are written beside.
    auto saving = std::make_shared<std::mutex>();
    http.Put("/api/bench", [&workbench, saving](const httplib::Request& request, httplib::Response& response) {
        nlohmann::json body = jsonBody(request);
        const StateFolder* state = workbench.state();
        if (state == nullptr) throw ApiError{409, "serve keeps no state folder: the bench lasts as long as the server"};
        std::lock_guard<std::mutex> lock(*saving);
        state->write(kBenchFile, body.dump());
        answer(response, {{"kept", true}});
    });
}

}  // namespace ambrix_ir::serve
