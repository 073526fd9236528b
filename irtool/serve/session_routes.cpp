// The session and its files, and the core's tables the page draws from.
#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "show/block_fields.h"
#include "names.h"
#include "files/readings.h"
#include "serve/mapped_file.h"
#include "serve/routes.h"
#include "serve/shown_input.h"
#include "core/exit_status.h"
#include "core/hub/hub_nodes.h"
#include "core/irconfig/ir_block.h"

namespace ambrix_ir::serve {

namespace {

// Answers the page's calls for the session's state, for the fixed tables, and for uploading,
// downloading and removing session files. Uploads arrive as base64 inside JSON and downloads leave
// as raw bytes. The file handlers share one SessionFiles by reference, so the workbench must
// outlive the routes. The tables are built once, while the routes are added; the file list is made
// anew for each call.
nlohmann::json fileJson(const FileInfo& info) {
    return {{"name", info.name}, {"size", info.size}, {"kind", kindName(info.kind)}};
}

const char* fieldKindName(FieldKind kind) {
    switch (kind) {
        case FieldKind::Header: return "header";
        case FieldKind::Member: return "member";
        case FieldKind::Gap: return "gap";
        case FieldKind::Untouched: return "untouched";
        case FieldKind::UnknownArea: return "unknown";
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new kind has no name here.
    return "unknown";
}

// The keys are the same for every kind of field: group, member, min and max stay null unless it is
// a header or member field.
nlohmann::json fieldJson(const Field& field) {
    nlohmann::json json = {{"name", field.name()}, {"kind", fieldKindName(field.kind)},
                           {"group", nullptr},     {"member", nullptr},
                           {"offset", field.offset}, {"width", field.width},
                           {"min", nullptr},       {"max", nullptr}};
    if (field.kind == FieldKind::Header || field.kind == FieldKind::Member) {
        std::string name = field.name();
        size_t dot = name.find('.');
        bool header = field.kind == FieldKind::Header;
        // The name splits at its first dot: "pad.left" gives group "pad" and member "left". A
        // member field without a dot goes to "globals" under its whole name, and a header field to
        // "header" whatever its name.
        json["group"] = header ? "header" : dot == std::string::npos ? "globals" : name.substr(0, dot);
        json["member"] = dot == std::string::npos ? name : name.substr(dot + 1);
        // Every value of the tables is unsigned, little-endian, of its width.
        json["min"] = 0;
        // Width counts bytes: 1 gives 255, 2 gives 65535. It must stay below 8, since a shift by
        // 64 bits is undefined.
        json["max"] = (uint64_t(1) << (8 * field.width)) - 1;
    }
    return json;
}

nlohmann::json tablesJson() {
    nlohmann::json layouts = nlohmann::json::array();
    for (const BlockLayout& layout : kBlockLayouts) {
        nlohmann::json fields = nlohmann::json::array();
        for (const Field& field : blockFields(layout.layout)) fields.push_back(fieldJson(field));
        layouts.push_back({{"version", layout.version},
                           {"layout", layoutName(layout.layout)},
                           {"label", layoutLabel(layout.version, layout.layout)},
                           {"hubs", layout.version == 7 ? hubsOfLayout(layout.layout) : "every hub"},
                           {"fields", fields}});
    }
    // Each hub with the layout its version 7 upload takes.
    nlohmann::json hubs = nlohmann::json::array();
    for (HubKind kind : kHubKinds) {
        hubs.push_back({{"name", hubName(kind)}, {"layout", layoutName(layoutFor(7, kind))}});
    }
    nlohmann::json readings = nlohmann::json::array();
    for (size_t i = 0; i < kReadingCount; ++i) readings.push_back(readingName(i));
    // With no hub found, requests go to the node detection falls back to:
    // its hub is the one the page lays a version 7 block out for then.
    std::string_view fallback = detectedHubNode(HubKind::None);
    return {{"layouts", layouts},
            {"channels", channelNames()},
            {"readings", readings},
            {"hubs", hubs},
            {"fallbackHub", std::string(fallback.substr(fallback.rfind('/') + 1))},
            {"blockSize", kIrConfigSize},
            // The tool's exit statuses by name, for the page to read a run's.
            {"exitStatus", {{"ok", kExitOk}, {"hubFailed", kExitHubFailed}, {"differ", kExitDiffer},
                            {"badInput", kExitBadInput}}}};
}

}  // namespace

void addSessionRoutes(Workbench& workbench) {
    httplib::Server& http = workbench.http();
    SessionFiles& files = workbench.files();
    http.Get("/api/session", [&files](const httplib::Request&, httplib::Response& response) {
        nlohmann::json list = nlohmann::json::array();
        for (const FileInfo& info : files.list()) list.push_back(fileJson(info));
        answer(response, {{"version", AMBRIX_IR_VERSION},
                          {"hub", hubName(detectHubKind())},
                          {"files", list},
                          {"limits", {{"json", kJsonBodyLimit}, {"trace", kTraceFileLimit}}}});
    });
    // The tables never change: made once.
    http.Get("/api/tables", [tables = tablesJson()](const httplib::Request&, httplib::Response& response) {
        answer(response, tables);
    });
    // Read as it comes: the file decoded from its base64 piece by piece,
    // never the body held whole (a trace of 256 MiB is 341 MiB of base64).
    http.Post("/api/files", [&files](const httplib::Request& request, httplib::Response& response,
                                     const httplib::ContentReader& content) {
        uint64_t room = files.room();
        ApiError overLimit = room < kTraceFileLimit
            ? ApiError{413, files.fullMessage("the upload's file", std::nullopt)}
            : ApiError{413, "the upload's file has more than the " + std::to_string(kTraceFileLimit) +
                                " bytes a trace may have here"};
        UploadReader reader(std::min(room, kTraceFileLimit), overLimit, contentLength(request).value_or(0));
        std::optional<ApiError> refused;
        bool read = content([&](const char* data, size_t size) {
            try {
                reader.take(std::string_view(data, size));
                return true;
            } catch (const ApiError& error) {
                refused = error;
                return false;
            }
        });
        if (refused || !read) GuardedServer::closeAfterAnswer();
        if (refused) throw ApiError{refused->status, refused->message, refused->exitStatus};
        // The connection failed: the server answers why.
        if (!read) return;
        Upload upload = reader.finish();
        // Only a trace may be larger than a JSON file; nothing larger is parsed.
        bool large = upload.data.size() > kJsonBodyLimit;
        FileKind kind = large && !isTraceText(upload.data) ? FileKind::Other : sniffKind(upload.data);
        if (large && kind != FileKind::Trace) {
            throw ApiError{413, shownInput(upload.name) + ": " + std::to_string(upload.data.size()) +
                                    " bytes, more than the " + std::to_string(kJsonBodyLimit) + " a " +
                                    kindName(kind) + " file may have here"};
        }
        // "replace": the page's own working file, put in place whole, so
        // that no call ever finds it missing between a removal and an upload.
        if (upload.replace) {
            files.put(upload.name, std::move(upload.data));
            answer(response, fileJson(*files.info(upload.name)));
            return;
        }
        answer(response, fileJson(files.add(upload.name, std::move(upload.data), kind)));
    });
    http.Get("/api/files/(.+)", [&files](const httplib::Request& request, httplib::Response& response) {
        std::string name = request.matches[1];
        FileBytes data = files.find(name);
        if (data == nullptr) throw ApiError{404, shownInput(name) + ": no such file in this session"};
        response.set_header("Cache-Control", "no-store");
        // Sent from the file's own bytes, not a copy of them.
        response.set_content_provider(data->size(), "application/octet-stream",
                                      [data](size_t offset, size_t length, httplib::DataSink& sink) {
                                          // A file cut while it goes out ends the answer short.
                                          return !wasCut(data) && sink.write(data->data() + offset, length);
                                      });
    });
    http.Delete("/api/files/(.+)", [&files](const httplib::Request& request, httplib::Response& response) {
        std::string name = request.matches[1];
        if (!files.remove(name)) throw ApiError{404, shownInput(name) + ": no such file in this session"};
        response.status = 204;
    });
}

}  // namespace ambrix_ir::serve
