// man_page: writes the man page of a program at build time, from a page
// source of its own and, for a program with options, from the program's own
// --help text, so that the page and the help cannot disagree.
//
//   man_page --name NAME --version V --source PAGE.txt --out NAME.1 [--help-from PROGRAM]
//
// The page source is plain text:
//   first line     "name - what it is", the NAME line
//   # HEADING      a section;  ## Heading  a subsection
//   text           a paragraph (lines run together; a blank line ends it)
//   * term         a tagged paragraph: the term in bold, then the lines
//     text         below it indented by two spaces
//       code       lines indented by four spaces: shown as written
//   `word`         bold, inside any text
//   @VERSION@      the release
// and, with --help-from, the parts of `PROGRAM --help` (CLI11's layout):
//   @HELP_DESCRIPTION@   the text above "Usage:"
//   @HELP_USAGE@         the usage line without "Usage: "
//   @HELP_OPTIONS@       every option, one tagged paragraph each, by group
//   @HELP_EXAMPLES@      the examples that end the help ("Examples:", then
//                        each command indented by two blanks and what it
//                        does below it, indented by six)
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct help_text {
    std::string description;
    std::string usage;
    std::string options;   // roff
    std::string examples;  // roff
};

std::string replace_all(std::string s, const std::string& from, const std::string& to)
{
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

std::string trim(const std::string& s)
{
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::size_t indent_of(const std::string& s)
{
    const std::size_t b = s.find_first_not_of(' ');
    return b == std::string::npos ? s.size() : b;
}

// Text as roff prints it: a backslash is \e, a hyphen the minus \- (options
// stay typeable when copied from the page), and a line may not start with a
// control character.
std::string roff_escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    if (!out.empty() && (out[0] == '.' || out[0] == '\''))
        out.insert(0, "\\&");
    return out;
}

// `word` in bold; the rest escaped.
std::string roff_inline(const std::string& text)
{
    std::string out;
    bool bold = false;
    std::size_t from = 0;
    for (std::size_t at = text.find('`'); at != std::string::npos; at = text.find('`', from)) {
        out += roff_escape(text.substr(from, at - from));
        out += bold ? "\\fR" : "\\fB";
        bold = !bold;
        from = at + 1;
    }
    out += roff_escape(text.substr(from));
    if (bold)
        out += "\\fR";
    return out;
}

// An option's first column: the names in bold, the value and its checks after them.
std::string option_term(const std::string& spec)
{
    const std::size_t names_end = spec.find(' ');
    const std::string names = spec.substr(0, names_end);
    std::string term = "\\fB" + roff_escape(names) + "\\fR";
    if (names_end != std::string::npos)
        term += " " + roff_escape(trim(spec.substr(names_end)));
    return term;
}

// CLI11's help: the description, "Usage: ...", then "Options:" and the option
// lines (two or four blanks, then the names), each with its description after
// two blanks or on deeper-indented lines below, and "[Option Group: g]"
// headings with their own text.
help_text parse_help(const std::string& text)
{
    help_text h;
    std::istringstream in(text);
    std::string line;
    bool after_usage = false;
    std::string term, body, paragraph;
    std::ostringstream out;
    const auto flush_option = [&] {
        if (!term.empty())
            out << ".TP\n" << option_term(term) << "\n" << roff_escape(trim(body)) << "\n";
        term.clear();
        body.clear();
    };
    const auto flush_paragraph = [&] {
        if (!paragraph.empty())
            out << ".PP\n" << roff_escape(trim(paragraph)) << "\n";
        paragraph.clear();
    };
    std::ostringstream examples;
    bool in_examples = false;
    while (std::getline(in, line)) {
        if (in_examples) {
            // A command as written, then what it does.
            const std::string t = trim(line);
            if (t.empty())
                continue;
            if (indent_of(line) < 4)
                examples << ".PP\n.nf\n" << roff_escape(t) << "\n.fi\n";
            else
                examples << ".RS 4\n" << roff_escape(t) << "\n.RE\n";
            continue;
        }
        if (after_usage && line == "Examples:") {
            flush_option();
            flush_paragraph();
            in_examples = true;
            continue;
        }
        if (!after_usage) {
            if (line.rfind("Usage: ", 0) == 0) {
                h.usage = trim(line.substr(7));
                after_usage = true;
            } else if (!trim(line).empty()) {
                h.description += (h.description.empty() ? "" : " ") + trim(line);
            }
            continue;
        }
        const std::string t = trim(line);
        const std::size_t ind = indent_of(line);
        if (t.empty() || t == "Options:") {
            flush_option();
            flush_paragraph();
        } else if (t.rfind("[Option Group: ", 0) == 0 && t.back() == ']') {
            flush_option();
            flush_paragraph();
            out << ".SS \"" << roff_escape(t.substr(15, t.size() - 16)) << "\"\n";
        } else if (ind >= 2 && ind < 10 && t[0] == '-') {
            flush_option();
            flush_paragraph();
            const std::size_t gap = t.find("  ");
            term = gap == std::string::npos ? t : t.substr(0, gap);
            body = gap == std::string::npos ? "" : trim(t.substr(gap));
        } else if (ind >= 10 && !term.empty()) {
            body += " " + t;
        } else {
            flush_option();
            paragraph += " " + t;
        }
    }
    flush_option();
    flush_paragraph();
    h.options = out.str();
    h.examples = examples.str();
    return h;
}

bool run_help(const std::string& program, std::string& text)
{
    const std::string command = "'" + replace_all(program, "'", "'\\''") + "' --help";
    std::FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return false;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        text.append(buf, n);
    return ::pclose(p) == 0 && !text.empty();
}

// The page source, line by line, into roff.
std::string render(const std::string& name, const std::string& version, const std::string& source,
                   const help_text* help, std::string& error)
{
    std::istringstream in(source);
    std::string line;
    std::ostringstream out;
    std::string upper;
    for (char c : name)
        upper += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    out << ".\\\" Generated by packaging/man_page.cpp from its page source; do not edit.\n";
    out << ".TH \"" << roff_escape(upper) << "\" 1 \"\" \"fft16 " << version << "\" \"User Commands\"\n";
    out << ".nh\n.ad l\n";  // no hyphens inside option names, ragged right
    if (!std::getline(in, line) || line.find(" - ") == std::string::npos) {
        error = "the first line of the page source is not \"name - what it is\"";
        return "";
    }
    out << ".SH NAME\n" << roff_escape(line) << "\n";
    enum class block { none, text, tagged, code } open = block::none;
    const auto close = [&] {
        if (open == block::code)
            out << ".fi\n.RE\n";
        open = block::none;
    };
    while (std::getline(in, line)) {
        line = replace_all(line, "@VERSION@", version);
        const bool wants_help = line.find("@HELP_") != std::string::npos;
        if (wants_help && !help) {
            error = "the page source uses the --help text, but no --help-from program was given";
            return "";
        }
        if (help) {
            if (trim(line) == "@HELP_OPTIONS@") {
                close();
                out << help->options;
                continue;
            }
            if (trim(line) == "@HELP_EXAMPLES@") {
                close();
                out << help->examples;
                continue;
            }
            line = replace_all(line, "@HELP_DESCRIPTION@", help->description);
            line = replace_all(line, "@HELP_USAGE@", help->usage);
        }
        const std::string t = trim(line);
        const std::size_t ind = indent_of(line);
        if (t.empty()) {
            close();
        } else if (line.rfind("## ", 0) == 0) {
            close();
            out << ".SS \"" << roff_escape(t.substr(3)) << "\"\n";
        } else if (line.rfind("# ", 0) == 0) {
            close();
            out << ".SH \"" << roff_escape(t.substr(2)) << "\"\n";
        } else if (line.rfind("* ", 0) == 0) {
            close();
            out << ".TP\n" << roff_inline(t.substr(2)) << "\n";
            open = block::tagged;
        } else if (ind >= 4 && open != block::tagged && open != block::text) {
            if (open != block::code)
                out << ".RS 4\n.nf\n";
            open = block::code;
            out << roff_escape(line.substr(4)) << "\n";
        } else {
            if (open == block::none || open == block::code) {
                close();
                out << ".PP\n";
                open = block::text;
            }
            out << roff_inline(t) << "\n";
        }
    }
    close();
    return out.str();
}

}  // namespace

int main(int argc, char** argv)
{
    std::string name, version, source_path, out_path, program;
    for (int k = 1; k + 1 < argc; k += 2) {
        const std::string key = argv[k], value = argv[k + 1];
        if (key == "--name")
            name = value;
        else if (key == "--version")
            version = value;
        else if (key == "--source")
            source_path = value;
        else if (key == "--out")
            out_path = value;
        else if (key == "--help-from")
            program = value;
    }
    if (name.empty() || version.empty() || source_path.empty() || out_path.empty() || argc % 2 == 0) {
        std::cerr << "usage: man_page --name NAME --version V --source PAGE.txt --out NAME.1 [--help-from PROGRAM]\n";
        return 2;
    }
    std::ifstream src(source_path);
    if (!src) {
        std::cerr << "man_page: cannot read " << source_path << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    std::ostringstream source;
    source << src.rdbuf();
    help_text help;
    if (!program.empty()) {
        std::string text;
        if (!run_help(program, text)) {
            std::cerr << "man_page: " << program << " --help failed\n";
            return 1;
        }
        help = parse_help(text);
    }
    std::string error;
    const std::string page = render(name, version, source.str(), program.empty() ? nullptr : &help, error);
    if (!error.empty()) {
        std::cerr << "man_page: " << source_path << ": " << error << "\n";
        return 1;
    }
    // Written whole under another name and renamed: a failed run leaves no half page.
    const std::string temp = out_path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << page;
        if (!out.flush()) {
            std::cerr << "man_page: cannot write " << temp << "\n";
            return 1;
        }
    }
    if (std::rename(temp.c_str(), out_path.c_str()) != 0) {
        std::cerr << "man_page: cannot rename " << temp << " to " << out_path << ": " << std::strerror(errno) << "\n";
        std::remove(temp.c_str());
        return 1;
    }
    return 0;
}
