// The session's files and the command line run over them: names, kinds,
// uploads' base64, and that a command run there touches only the store.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "serve/api_error.h"
#include "serve/base64.h"
#include "errors.h"
#include "serve/run_in_session.h"
#include "serve/session_files.h"

namespace ambrix_ir::serve {
namespace {

// A tuning file small enough to read here, yet complete enough for encode to turn it into a block
// below.
const char kTuning[] =
    R"({"format": "ambrix-ir-tuning", "formatVersion": 1, "tuningVersion": 7, "mSwipeCount": 4})";

// The path comes from the build as a macro. A file that does not open gives an empty string, so
// the tests that expect a trace fail on its kind or on the command's result, not here.
std::string goldenTrace() {
    std::ifstream file(AMBRIX_GOLDEN_TRACE);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Takes the kind from the bytes, so a test cannot store data under a kind that does not match it.
FileInfo add(SessionFiles& files, const std::string& name, const std::string& data) {
    return files.add(name, data, sniffKind(data));
}

// 100 characters is the longest name and 101 is refused. A leading dash would read as an option on
// a command line, and a slash would make the name a path; a leading dot, control bytes and the
// empty name are refused too.
TEST(SessionFiles, NamesArePlain) {
    const std::pair<std::string, bool> cases[] = {
        {"a.bin", true},          {"trace #2.jsonl", true},   {std::string(100, 'x'), true},
        {"", false},              {std::string(101, 'x'), false},
        {"/etc/passwd", false},   {"../a.bin", false},        {"sub/a.bin", false},
        {".hidden", false},       {"-o", false},              {"-", false},
        {"a\nb", false},          {std::string("a\0b", 3), false},
    };
    for (const auto& [name, plain] : cases) {
        EXPECT_EQ(!nameFault(name).has_value(), plain) << name;
    }
}

// The suffix goes before the extension and counts from 2. A name already at the limit has to lose
// part of its stem to make room: 96 'x' and ".bin" are 100 characters, so with "-2.bin" at most 94
// 'x' can stay.
TEST(SessionFiles, ATakenNameGetsASuffix) {
    SessionFiles files;
    EXPECT_EQ(add(files, "a.bin", "1").name, "a.bin");
    EXPECT_EQ(add(files, "a.bin", "2").name, "a-2.bin");
    EXPECT_EQ(add(files, "a.bin", "3").name, "a-3.bin");
    EXPECT_EQ(add(files, "notes", "4").name, "notes");
    EXPECT_EQ(add(files, "notes", "5").name, "notes-2");
    std::string longest = std::string(96, 'x') + ".bin";
    EXPECT_EQ(add(files, longest, "6").name, longest);
    FileInfo second = add(files, longest, "7");
    EXPECT_LE(second.name.size(), kLongestName);
    EXPECT_EQ(second.name.substr(second.name.size() - 6), "-2.bin");
    // The second file kept its own bytes under its new name; neither the first nor the third
    // replaced them.
    EXPECT_EQ(*files.find("a-2.bin"), "2");
    EXPECT_THROW(add(files, "/etc/passwd", "x"), ToolError);
    EXPECT_TRUE(files.remove("a.bin"));
    EXPECT_FALSE(files.remove("a.bin"));
    EXPECT_EQ(files.find("a.bin"), nullptr);
}

// Follows the room left through each change: 10 at first, 4 after a 6-byte upload, 0 once that
// file is replaced by 10 bytes, and 10 again after it is removed. The refused upload in between
// must leave no file behind and use up no room.
TEST(SessionFiles, UploadsAndWrittenFilesShareTheSessionLimit) {
    SessionFiles files;
    files.limitTo(10);
    // Named on the command line: shared bytes, not counted.
    files.add("start.jsonl", heldBytes(std::string(100, 't')), FileKind::Trace);
    EXPECT_EQ(files.room(), 10u);
    add(files, "a.bin", "123456");
    EXPECT_EQ(files.room(), 4u);
    try {
        add(files, "b.bin", "12345");
        ADD_FAILURE() << "an upload past the limit was taken";
    } catch (const ApiError& error) {
        EXPECT_EQ(error.status, 413);
        EXPECT_EQ(error.message, "b.bin: 5 bytes, more than the 4 bytes the session has room for: its files hold 6 "
                                 "of the 10 it may hold (serve --max-session); delete some first");
    }
    EXPECT_EQ(files.find("b.bin"), nullptr);
    // A command's output replacing a file counts its new size, not both.
    files.put("a.bin", "1234567890");
    EXPECT_EQ(files.room(), 0u);
    // put() refuses with a ToolError, where add() above gave an ApiError with a status for the
    // page.
    EXPECT_THROW(files.put("c.bin", "1"), ToolError);
    EXPECT_TRUE(files.remove("a.bin"));
    EXPECT_EQ(files.room(), 10u);
    // Replacing a file named on the command line counts the new bytes only.
    files.put("start.jsonl", "12345");
    // The 100 bytes given at start were never counted, so replacing them gives nothing back: 10 -
    // 5 is 5.
    EXPECT_EQ(files.room(), 5u);
}

// A block is known by its 255 bytes, raw or written as hex. Both forms here spell the same block,
// with 7 at index 1. Cutting the first "00 " from the hex leaves 254 bytes, which is no longer a
// block. JSON counts only when its "format" is one the tool knows.
TEST(SessionFiles, KindsFromTheBytes) {
    std::string block(255, '\0');
    block[1] = 7;
    std::string hex;
    for (int i = 0; i < 255; ++i) hex += i == 1 ? "07 " : "00 ";
    const std::pair<std::string, FileKind> cases[] = {
        {goldenTrace(), FileKind::Trace},
        {kTuning, FileKind::Tuning},
        {R"({"format": "ambrix-ir-limits", "formatVersion": 1})", FileKind::Limits},
        {R"({"format": "something else"})", FileKind::Other},
        {block, FileKind::Block},
        {hex, FileKind::Block},
        {hex.substr(3), FileKind::Other},  // 254 bytes
        {"hello", FileKind::Other},
        {"", FileKind::Other},
    };
    for (const auto& [data, kind] : cases) {
        EXPECT_STREQ(kindName(sniffKind(data)), kindName(kind)) << data.substr(0, 60);
    }
}

// Only the one proper spelling of each value is taken. "YQ==" and "YR==" would both give "a", but
// R is 17, binary 010001, and its low four bits belong to no byte, so they must be zero. Empty
// text is valid and gives an empty string, not a refusal.
TEST(Base64, DecodesAndRefuses) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"", std::string()},
        {"YQ==", std::string("a")},
        {"YWI=", std::string("ab")},
        {"YWJj", std::string("abc")},
        {"AP8=", std::string("\0\xff", 2)},
        {"YQ=", std::nullopt},    // bad length
        {"Y===", std::nullopt},   // too much padding
        {"YR==", std::nullopt},   // bits left over
        {"YW?j", std::nullopt},   // a stray character
        {"YQ==YQ==", std::nullopt},  // padding inside
    };
    for (const auto& [text, bytes] : cases) {
        EXPECT_EQ(decodeBase64(text), bytes) << text;
    }
}

// The command decides, and for trace the subcommand as well: show and tuning may run, export may
// not. For apply, --watch is found wherever it stands and also as --watch=1. An empty command line
// is refused too, hence the guard on args[0] in the message.
TEST(RunInSession, OnlyTheCommandsThatEndByThemselves) {
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"encode", "t.json"}, true},
        {{"trace", "show", "t.jsonl"}, true},
        {{"trace", "tuning", "t.jsonl"}, true},
        {{"apply", "t.json", "--dry-run"}, true},
        {{"apply", "--watch", "t.json"}, false},
        {{"apply", "t.json", "--watch=1"}, false},
        {{"watch"}, false},
        {{"serve"}, false},
        {{"trace", "export", "t.jsonl"}, false},
        {{"trace"}, false},
        {{"--man"}, false},
        {{"--completion", "bash"}, false},
        {{}, false},
    };
    for (const auto& [args, allowed] : cases) {
        EXPECT_EQ(!runRefusal(args).has_value(), allowed) << (args.empty() ? "(none)" : args[0]);
    }
}

// Runs encode and then decode over the same store: the block that the first writes with -o is the
// input of the second, so both directions go through the session's files.
TEST(RunInSession, ReadsAndWritesTheStoreOnly) {
    SessionFiles files;
    std::mutex hub;
    add(files, "t.json", kTuning);
    RunResult encoded = runInSession({"encode", "t.json", "--hub", "kovish", "-o", "block.bin"}, files, hub);
    ASSERT_EQ(encoded.exitStatus, 0) << encoded.err;
    ASSERT_EQ(encoded.written.size(), 1u);
    EXPECT_EQ(encoded.written[0].name, "block.bin");
    EXPECT_EQ(encoded.written[0].size, 255u);
    EXPECT_STREQ(kindName(encoded.written[0].kind), "block");

    RunResult decoded = runInSession({"decode", "block.bin", "--hub", "kovish"}, files, hub);
    EXPECT_EQ(decoded.exitStatus, 0) << decoded.err;
    EXPECT_NE(decoded.out.find("mSwipeCount"), std::string::npos);

    // Each way out of the store is tried: a path to read, a path to write, standard input, binary
    // output on standard output, and a name the session does not hold.
    const std::pair<std::vector<std::string>, std::string> refused[] = {
        {{"decode", "/etc/passwd"}, "/etc/passwd: no such file in this session"},
        {{"decode", "-"}, "standard input is not read here"},
        {{"encode", "t.json", "--hub", "kovish", "-o", "/tmp/block.bin"}, "/tmp/block.bin: not a session file's name"},
        {{"trace", "show", "missing.jsonl"}, "missing.jsonl: no such file in this session"},
        {{"encode", "t.json", "--hub", "kovish", "-o", "-"}, "standard output here is text"},
    };
    for (const auto& [args, says] : refused) {
        RunResult run = runInSession(args, files, hub);
        // Every row has at least two arguments, which args[1] relies on.
        EXPECT_EQ(run.exitStatus, 2) << args[1];
        EXPECT_NE(run.err.find(says), std::string::npos) << run.err;
        EXPECT_TRUE(run.written.empty());
    }
    // Just t.json and block.bin: the refused commands added nothing.
    EXPECT_EQ(files.list().size(), 2u);
}

TEST(RunInSession, TracesFromTheStore) {
    SessionFiles files;
    std::mutex hub;
    add(files, "scenario.jsonl", goldenTrace());
    RunResult shown = runInSession({"trace", "show", "scenario.jsonl"}, files, hub);
    EXPECT_EQ(shown.exitStatus, 0) << shown.err;
    EXPECT_NE(shown.out.find("IR_CONFIG_SET"), std::string::npos);
    // A trace compared with itself has no differences, so diff ends with 0.
    RunResult same = runInSession({"trace", "diff", "scenario.jsonl", "scenario.jsonl"}, files, hub);
    EXPECT_EQ(same.exitStatus, 0) << same.err;
    RunResult tuning = runInSession({"trace", "tuning", "scenario.jsonl", "-o", "held.json"}, files, hub);
    EXPECT_EQ(tuning.exitStatus, 0) << tuning.err;
    ASSERT_EQ(tuning.written.size(), 1u);
    // The kind of a written file is told from its bytes, so this also shows that the output is a
    // tuning file the session recognises.
    EXPECT_STREQ(kindName(tuning.written[0].kind), "tuning");
    // A store's trace is named in messages as the session names it.
    add(files, "torn.jsonl", goldenTrace() + "{\"seq\":");
    // The golden trace with an unfinished line at its end. Only the message is checked, not the
    // exit status: it must carry the session's name for the file and a line number.
    RunResult torn = runInSession({"trace", "show", "torn.jsonl"}, files, hub);
    EXPECT_NE(torn.err.find("torn.jsonl: line "), std::string::npos) << torn.err;
}

}  // namespace
}  // namespace ambrix_ir::serve
