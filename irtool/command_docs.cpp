/*
 * Renders one CLI11 command tree as a roff man page, a markdown reference and a bash completion
 * script. Each renderer walks the tree from the tool down and collects text in strings that it
 * joins at the end, because one visit to a command feeds several sections. The tree is only read,
 * so its commands and options have to be added before a renderer runs. Roff and markdown have an
 * escaping function each, applied to descriptions before markup goes around them. Examples come
 * from a shared table and are kept only if the tree has their command.
 */
#include "command_docs.h"

#include <functional>
#include <sstream>
#include <string_view>

namespace ambrix_ir {

namespace {

// The filter accepts everything because get_subcommands without one returns only the subcommands
// found on the parsed command line, not the ones that are defined.
std::vector<const CLI::App*> subcommands(const CLI::App& parent) {
    return parent.get_subcommands([](const CLI::App*) { return true; });
}

// Every command of the table, parents before their commands.
void walk(const CLI::App& command, const std::function<void(const CLI::App&)>& visit) {
    // Visiting before descending gives trace, then trace show, then the next top-level command.
    // The root is visited too, so a caller that documents only its commands has to skip it.
    visit(command);
    for (const CLI::App* sub : subcommands(command)) walk(*sub, visit);
}

// CLI11 keeps names without their dashes, so they are put back here, short ones first: o and
// output become -o and --output. A purely positional argument gives an empty list.
std::vector<std::string> spellings(const CLI::Option& option) {
    std::vector<std::string> names;
    for (const std::string& name : option.get_snames()) names.push_back("-" + name);
    for (const std::string& name : option.get_lnames()) names.push_back("--" + name);
    return names;
}

// A flag expects no items, so its maximum is 0.
bool takesValue(const CLI::Option& option) { return option.get_items_expected_max() > 0; }

// The choices a validator allows, from its "{packed,aligned}" in the type.
std::vector<std::string> choices(const CLI::Option& option) {
    std::string type = option.get_type_name();
    size_t open = type.find('{'), close = type.rfind('}');
    std::vector<std::string> found;
    // The order check matters because the length below is unsigned: a closing brace before the
    // opening one would wrap it to a huge value.
    if (open == std::string::npos || close == std::string::npos || close < open) return found;
    std::string list = type.substr(open + 1, close - open - 1);
    // The last item has no comma after it, so the end of the list stands in for one. For
    // "packed,aligned" the first comma is at 6 and the next start is 7; then the comma is taken as
    // 14, the start becomes 15 and the loop ends.
    for (size_t start = 0; start <= list.size();) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        found.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
    return found;
}

// Text as roff shows it: backslashes and hyphens escaped, no line taken
// for a request.
std::string roff(const std::string& text) {
    // Going character by character keeps the backslashes added here from being escaped again.
    // Callers must put font changes such as \fB around the result, not pass them in, or they would
    // be printed as text.
    std::string out;
    for (char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
        // \& prints nothing but occupies the start of the line, so a dot or quote that follows the
        // newline is not read as a request. The return below does the same for the first line.
        if (c == '\n') out += "\\&";
    }
    return (out.empty() || (out[0] != '.' && out[0] != '\'')) ? out : "\\&" + out;
}

// Paragraphs, as the help's footers separate them.
std::string paragraphs(const std::string& text) {
    std::string out;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find("\n\n", start);
        if (end == std::string::npos) end = text.size();
        out += ".PP\n" + roff(text.substr(start, end - start)) + "\n";
        // Steps over both newlines. After the last paragraph this puts start past the size, which
        // ends the loop; empty text never enters it and gives no .PP.
        start = end + 2;
    }
    return out;
}

// "ambrix-ir trace show".
std::string toolAndPath(const CLI::App& command) {
    std::string path = commandPath(command);
    return "ambrix-ir" + (path.empty() ? "" : " " + path);
}

// The words after the command's name in its synopsis: COMMAND where it has
// commands, then its arguments.
std::vector<std::string> arguments(const CLI::App& command) {
    // The words stay unescaped, since usage adds roff markup to them and synopsis uses them plain.
    std::vector<std::string> words;
    if (!subcommands(command).empty()) words.emplace_back("COMMAND");
    for (const CLI::Option* option : command.get_options()) {
        if (!option->nonpositional()) words.push_back(option->get_name(true));
    }
    return words;
}

// An option's help, its choices and whether it is required.
std::string optionText(const CLI::Option& option) {
    std::string text = option.get_description();
    std::vector<std::string> allowed = choices(option);
    if (!allowed.empty()) {
        std::string list;
        for (const std::string& choice : allowed) list += (list.empty() ? "" : ", ") + choice;
        text += "; one of " + list;
    }
    // An argument already stands in the synopsis, so only a dashed option is marked as required.
    if (option.get_required() && option.nonpositional()) text += "; required";
    return text;
}

std::string usage(const CLI::App& command) {
    std::string line = "\\fB" + roff(toolAndPath(command)) + "\\fR";
    for (const std::string& word : arguments(command)) line += " \\fI" + roff(word) + "\\fR";
    return line + " [\\fIOPTIONS\\fR]";
}

// The tool's description without its leading "ambrix-ir: ".
std::string toolSummary(const CLI::App& tool) {
    std::string description = tool.get_description();
    std::string lead = tool.get_name() + ": ";
    // A description shorter than the lead, or one that starts otherwise, compares unequal and is
    // kept whole.
    if (description.compare(0, lead.size(), lead) == 0) description.erase(0, lead.size());
    return description;
}

std::string synopsis(const CLI::App& command) {
    std::string line = toolAndPath(command);
    for (const std::string& word : arguments(command)) line += " " + word;
    return line + " [OPTIONS]";
}

// Text as markdown shows it: what would be taken for markup escaped, a
// list's or a heading's mark at its start, and in a table's cell its bar.
std::string markdown(const std::string& text, bool cell) {
    std::string out;
    // These marks count only at the start of a text: "-1 for none" becomes "\-1 for none". The
    // loop below does not look for them, so none is escaped twice.
    if (!text.empty() && std::string_view("-+#").find(text[0]) != std::string_view::npos) {
        out += '\\';
    }
    for (char c : text) {
        if (std::string_view("\\`*_<>[]").find(c) != std::string_view::npos ||
            (cell && c == '|')) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

// The heading's anchor as GitHub makes it: "ambrix-ir trace show" is
// #ambrix-ir-trace-show.
std::string anchor(const std::string& heading) {
    // Only spaces are replaced, which is enough as long as command names keep to lowercase
    // letters, digits and hyphens. The index's links depend on that.
    std::string out;
    for (char c : heading) out += c == ' ' ? '-' : c;
    return out;
}

std::string markdownOptions(const CLI::App& command) {
    std::string out;
    for (const CLI::Option* option : command.get_options()) {
        std::string names;
        if (option->nonpositional()) {
            // Each spelling gets its own code span with the value inside, as in -o BLOCK, --output
            // BLOCK. Names are not escaped, because a backslash in a code span would be shown.
            for (const std::string& name : spellings(*option)) {
                names += (names.empty() ? "" : ", ") + ("`" + name) +
                         (takesValue(*option) ? " " + valueName(*option) : "") + "`";
            }
        } else {
            names = "`" + option->get_name(true) + "`";
        }
        out += "- " + names + ": " + markdown(optionText(*option), false) + "\n";
    }
    // A command without options gets no "Options:" heading either.
    return out.empty() ? out : "\nOptions:\n\n" + out;
}

std::string markdownParagraphs(const std::string& text) {
    std::string out;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find("\n\n", start);
        if (end == std::string::npos) end = text.size();
        out += "\n" + markdown(text.substr(start, end - start), false) + "\n";
        start = end + 2;
    }
    return out;
}

std::string markdownStatuses(const ExitStatuses& statuses) {
    std::string out;
    for (const ExitStatus& status : statuses) {
        out += "- " + std::to_string(status.status) + ": " + markdown(status.meaning, false) + "\n";
    }
    return out;
}

std::string optionItems(const CLI::App& command) {
    std::string out;
    for (const CLI::Option* option : command.get_options()) {
        std::string names;
        if (option->nonpositional()) {
            for (const std::string& name : spellings(*option)) {
                names += (names.empty() ? "\\fB" : ", \\fB") + roff(name) + "\\fR";
            }
            // Unlike in markdown, the value is named once after the last spelling: -o, --output
            // BLOCK.
            if (takesValue(*option)) names += " \\fI" + roff(valueName(*option)) + "\\fR";
        } else {
            names = "\\fI" + roff(option->get_name(true)) + "\\fR";
        }
        // .TP takes the next line as the tag and what follows as the indented body, so the names
        // have to stay on one line.
        out += ".TP\n" + names + "\n" + roff(optionText(*option)) + "\n";
    }
    return out;
}

// The command an example runs: the deepest its words name after the tool's;
// nullptr for an example of a command this build lacks.
const CLI::App* exampleCommand(const CLI::App& tool, const std::string& line) {
    std::istringstream words(line);
    std::string word;
    // Skips whatever precedes the tool, such as the left side of a pipe. If the tool's name never
    // comes, the stream is exhausted, the next loop does not run and the result is nullptr.
    while (words >> word && word != tool.get_name()) {
    }
    const CLI::App* command = nullptr;
    // Goes down one level per word. For "ambrix-ir trace show FILE" it passes trace and show,
    // finds no command called FILE and returns show. An option placed before the first command
    // ends the search with nullptr.
    for (const CLI::App* level = &tool; words >> word;) {
        const CLI::App* next = nullptr;
        for (const CLI::App* sub : subcommands(*level)) {
            if (sub->get_name() == word) next = sub;
        }
        if (next == nullptr) break;
        command = level = next;
    }
    return command;
}

// "set, even empty: no colour...; read by the tool."
std::string variableText(const EnvironmentVariable& variable) {
    return std::string(variable.meaning) + "; read by " + variable.readBy + ".";
}

std::string manEnvironment() {
    std::string out = ".SH ENVIRONMENT\n";
    for (const EnvironmentVariable& variable : environmentVariables()) {
        out += ".TP\n.B " + roff(variable.name) + "\n" + roff(variableText(variable)) + "\n";
    }
    return out;
}

std::string manExamples(const CLI::App& tool) {
    std::string out = ".SH EXAMPLES\n";
    for (const CommandExample& example : documentedExamples(tool)) {
        // .nf stops roff from filling lines, so the command keeps its own line breaks; .RS and .RE
        // indent it.
        out += ".PP\n" + roff(std::string(example.what) + ":") + "\n.PP\n.RS\n.nf\n" +
               roff(example.command) + "\n.fi\n.RE\n";
    }
    return out;
}

std::string manReferences() {
    std::string out = ".SH \"SEE ALSO\"\n";
    for (const Reference& reference : references()) {
        // A section marks a manual page, set in bold as name(section); an empty one gives an
        // italic name alone. The section must not be null, as it is dereferenced here.
        std::string name = *reference.section != '\0'
                               ? "\\fB" + roff(reference.name) + "\\fR(" + reference.section + ")"
                               : "\\fI" + roff(reference.name) + "\\fR";
        out += ".TP\n" + name + "\n" + roff(reference.why) + "\n";
    }
    return out;
}

std::string markdownEnvironment() {
    std::string out = "\n## Environment\n\n";
    for (const EnvironmentVariable& variable : environmentVariables()) {
        out += std::string("- `") + variable.name + "`: " + markdown(variableText(variable), false) +
               "\n";
    }
    return out;
}

std::string markdownExamples(const CLI::App& tool) {
    std::string out = "\n## Examples\n";
    for (const CommandExample& example : documentedExamples(tool)) {
        // The command goes unescaped into a fenced block, where markdown shows text literally.
        out += "\n" + markdown(example.what, false) + ":\n\n```\n" + example.command + "\n```\n";
    }
    return out;
}

std::string markdownReferences() {
    std::string out = "\n## See also\n\n";
    for (const Reference& reference : references()) {
        std::string name = *reference.section != '\0'
                               ? std::string("`") + reference.name + "`(" + reference.section + ")"
                               : std::string("`") + reference.name + "`";
        out += "- " + name + ": " + markdown(reference.why, false) + "\n";
    }
    return out;
}

std::string shellWords(const std::vector<std::string>& words) {
    std::string out;
    // Nothing is quoted. The completion script hands this list to compgen -W, which splits it at
    // spaces, so command names and choices must not contain spaces or quotes.
    for (const std::string& word : words) out += (out.empty() ? "" : " ") + word;
    return out;
}

}  // namespace

std::string valueName(const CLI::Option& option) {
    std::string type = option.get_type_name();
    // Without a colon find returns npos, and substr then takes the whole type name.
    return type.substr(0, type.find(':'));
}

std::vector<CommandExample> documentedExamples(const CLI::App& tool) {
    std::vector<CommandExample> kept;
    for (const CommandExample& example : commandExamples()) {
        if (exampleCommand(tool, example.command) != nullptr) kept.push_back(example);
    }
    return kept;
}

std::vector<std::string> commandNames(const CLI::App& parent) {
    std::vector<std::string> names;
    for (const CLI::App* command : subcommands(parent)) names.push_back(command->get_name());
    return names;
}

std::string commandPath(const CLI::App& command) {
    std::string path;
    // Climbs to the root and puts each name in front: show, then trace show. The loop stops at the
    // app without a parent, so the tool's own name is left out and the tool itself gives an empty
    // path.
    for (const CLI::App* at = &command; at->get_parent() != nullptr; at = at->get_parent()) {
        path = at->get_name() + (path.empty() ? "" : " " + path);
    }
    return path;
}

std::string manPage(const CLI::App& tool, const Commands& commands) {
    // AMBRIX_IR_VERSION has to be a string literal, since it is joined to its neighbours by
    // literal concatenation.
    std::string page = ".TH AMBRIX\\-IR 1 \"\" \"ambrix\\-ir " AMBRIX_IR_VERSION
                       "\" \"User Commands\"\n"
                       ".SH NAME\nambrix\\-ir \\- " +
                       roff(toolSummary(tool)) + "\n.SH SYNOPSIS\n" + usage(tool) + "\n" +
                       ".SH OPTIONS\n" + optionItems(tool) + ".SH COMMANDS\n";
    // Filled during the same walk as the commands but appended later, because EXIT STATUS follows
    // COMMANDS on the page.
    std::string statuses;
    walk(tool, [&](const CLI::App& command) {
        if (&command == &tool) return;
        page += ".SS \"" + roff(toolAndPath(command)) + "\"\n" + usage(command) +
                "\n.PP\n" + roff(command.get_description()) + "\n";
        if (!subcommands(command).empty()) {
            page += ".PP\nIts commands: " + roff(shellWords(commandNames(command))) + ".\n";
        }
        page += optionItems(command);
        // This is the footer as set on the command. The exit status sentence that HelpFormatter
        // adds to the help is not in it, so the statuses are not listed twice.
        if (!command.get_footer().empty()) page += paragraphs(command.get_footer());
        statuses += ".TP\n\\fB" + roff(toolAndPath(command)) + "\\fR\n" +
                    roff(exitStatusList(commands.exitStatuses(command))) + "\n";
    });
    page += ".SH \"EXIT STATUS\"\n";
    for (const ExitStatus& status : commands.exitStatuses(tool)) {
        page += ".TP\n.B " + std::to_string(status.status) + "\n" + roff(status.meaning) + "\n";
    }
    page += ".PP\nEach command's:\n" + statuses;
    page += manEnvironment();
    page += ".SH NOTES\n" + paragraphs(tool.get_footer());
    page += manExamples(tool) + manReferences();
    return page;
}

std::string markdownReference(const CLI::App& tool, const Commands& commands) {
    std::string index, sections;
    walk(tool, [&](const CLI::App& command) {
        if (&command == &tool) return;
        std::string name = toolAndPath(command);
        // The description is escaped as a table cell here, where a bar would start a new column,
        // and as plain text in the section below. The link works because name is also the
        // section's heading.
        index += "| [`" + commandPath(command) + "`](#" + anchor(name) + ") | " +
                 markdown(command.get_description(), true) + " |\n";
        sections += "\n## " + name + "\n\n`" + synopsis(command) + "`\n\n" +
                    markdown(command.get_description(), false) + ".\n";
        if (!subcommands(command).empty()) {
            sections += "\nIts commands: " + shellWords(commandNames(command)) + ".\n";
        }
        sections += markdownOptions(command) + markdownParagraphs(command.get_footer()) +
                    "\nExit status:\n\n" + markdownStatuses(commands.exitStatuses(command));
    });
    return "# ambrix-ir\n\n"
           "<!-- Written by ambrix-ir --markdown from its command table. -->\n\n" +
           markdown(toolSummary(tool), false) + "\n\n`" + synopsis(tool) + "`\n\n" +
           "| command | what it does |\n|---|---|\n" + index + markdownOptions(tool) +
           markdownParagraphs(tool.get_footer()) + "\nExit status:\n\n" +
           markdownStatuses(commands.exitStatuses(tool)) + sections + markdownEnvironment() +
           markdownExamples(tool) + markdownReferences();
}

std::string bashCompletion(const CLI::App& tool) {
    // Three sets of case branches for the script: commandCases finds the command typed so far,
    // valueCases completes the value after an option, and wordCases completes anything else.
    std::string commandCases, valueCases, wordCases;
    walk(tool, [&](const CLI::App& command) {
        std::string path = commandPath(command);
        std::string key = path.empty() ? "" : path;
        // The tool has no parent to dereference and is the script's starting state, the empty
        // command.
        if (&command != &tool) {
            std::string parent = commandPath(*command.get_parent());
            // Each branch is a step from parent to child: "/trace" sets command to "trace", and
            // "trace/show" sets it to "trace show".
            commandCases += "        \"" + parent + "/" + command.get_name() + "\") command=\"" +
                            path + "\" ;;\n";
        }
        std::vector<std::string> options;
        bool positional = false;
        for (const CLI::Option* option : command.get_options()) {
            if (!option->nonpositional()) {
                positional = true;
                continue;
            }
            std::vector<std::string> names = spellings(*option);
            options.insert(options.end(), names.begin(), names.end());
            if (!takesValue(*option)) continue;
            std::vector<std::string> allowed = choices(*option);
            for (const std::string& name : names) {
                // The key holds the command as well as the option, so one option name can have
                // different choices in different commands. Every spelling gets a branch of its
                // own.
                valueCases += "        \"" + key + "/" + name + "\") ";
                // Without choices the branch returns with COMPREPLY empty, and the -o default at
                // the script's end then offers file names.
                valueCases += allowed.empty()
                                  ? "return ;;\n"
                                  : "COMPREPLY=($(compgen -W \"" + shellWords(allowed) +
                                        "\" -- \"$cur\")); return ;;\n";
            }
        }
        std::vector<std::string> words = commandNames(command);
        // A file where an argument goes; the options once a dash is typed.
        std::string condition = positional ? "[[ $cur == -* ]] && " : "";
        words.insert(words.end(), options.begin(), options.end());
        // For a command with an argument the condition leaves COMPREPLY empty until a dash is
        // typed, which again brings up file names. Its subcommands, if it has any, wait for the
        // dash too.
        wordCases += "        \"" + key + "\") " + condition + "COMPREPLY=($(compgen -W \"" +
                     shellWords(words) + "\" -- \"$cur\")) ;;\n";
    });
    // The script's first loop stops before the word at the cursor, and words that match no branch,
    // such as options and their values, leave command as it was. The value branches return, so the
    // last case cannot overwrite their result.
    return "# bash completion for ambrix-ir, made by ambrix-ir --completion bash from its\n"
           "# command table.\n"
           "_ambrix_ir() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    local command=\"\" i\n"
           "    COMPREPLY=()\n"
           "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
           "        case \"$command/${COMP_WORDS[i]}\" in\n" +
           commandCases +
           "        esac\n"
           "    done\n"
           "    # An option's value: its choices, or a file (bash's own completion).\n"
           "    case \"$command/$prev\" in\n" +
           valueCases +
           "    esac\n"
           "    case \"$command\" in\n" +
           wordCases +
           "    esac\n"
           "}\n"
           "complete -o default -F _ambrix_ir ambrix-ir\n";
}

}  // namespace ambrix_ir
