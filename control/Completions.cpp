/*
 * Writes the bash, zsh and fish completion scripts and the troff man page as text, each generated
 * by walking CommandTable so the commands, argument kinds and options the parser accepts all
 * appear. The bash and zsh scripts share one plan. They collect the non-option words typed so far,
 * skipping the value after --brightness, --speed or --colour. With no words they offer first
 * words, and after a bare first word its second words. Otherwise they subtract the matched
 * command's word count to learn which argument comes next. Names come at completion time from
 * keyvanectl --names KIND, files from the shell's own file completion.
 */
#include "control/Completions.h"

#include <sstream>
#include <vector>

#include "control/CommandTable.h"

namespace kv::control {

namespace {

// The same whitespace splitting as the table's, giving the words of one command row.
std::vector<std::string> Words(const char* text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// These strings are what the scripts pass to keyvanectl --names. The scripts catch "file" and use
// file completion instead, and None yields an empty name.
const char* KindName(ArgKind kind) {
    switch (kind) {
        case ArgKind::Profile: return "profiles";
        case ArgKind::Macro: return "macros";
        case ArgKind::LightMode: return "modes";
        case ArgKind::File: return "file";
        case ArgKind::None: break;
    }
    return "";
}

// Second words of the commands whose first word is `first` ("use export import" of "profile").
std::string SecondWords(const std::string& first) {
    // Joined with single spaces because the result is dropped into compgen -W, compadd and
    // __fish_seen_subcommand_from lists. Single-word rows such as "status" add nothing, so a first
    // word without second words yields an empty string.
    std::string out;
    for (const CommandSpec& c : CommandTable::Commands()) {
        const auto w = Words(c.words);
        if (w.size() > 1 && w[0] == first) out += (out.empty() ? "" : " ") + w[1];
    }
    return out;
}

std::string OptionNames(const CommandSpec& c) {
    // --json starts every list, followed by the row's own options in kOptions order.
    std::string out = "--json";
    for (const OptionSpec& o : CommandTable::Options())
        if (c.options & o.option) out += std::string(" ") + o.name;
    return out;
}

// Escapes a text for troff.
std::string Troff(const std::string& text) {
    // A backslash becomes \e and each hyphen \-, so troff prints a literal backslash instead of
    // reading an escape and renders option dashes as minus signs.
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out;
}

}  // namespace

std::string Completions::Bash() {
    std::ostringstream s;
    s << "# bash completion for keyvanectl; written by keyvanectl --completion bash\n"
         "_keyvanectl() {\n"
         "    local cur=${COMP_WORDS[COMP_CWORD]} words=() i\n"
         "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
         "        case ${COMP_WORDS[i]} in --brightness|--speed|--colour) ((i++)) ;; -*) ;; *) "
         "words+=(\"${COMP_WORDS[i]}\") ;; esac\n"
         "    done\n"
         "    local n=${#words[@]} command=\"${words[*]}\" kinds=\"\" options=\"--json --help\"\n"
         "    case ${COMP_WORDS[COMP_CWORD-1]} in --brightness|--speed) COMPREPLY=($(compgen -W \"1 2 3 4\" -- "
         "\"$cur\")); return ;; --colour) return ;; esac\n"
         "    if ((n == 0)); then\n"
         "        COMPREPLY=($(compgen -W \"";
    // The top-level list is the distinct first words plus the tool's own flags, offered while no
    // command word has been typed.
    std::string first;
    for (const std::string& w : CommandTable::FirstWords()) first += (first.empty() ? "" : " ") + w;
    s << first << " --json --help --version\" -- \"$cur\")); return\n    fi\n    case $command in\n";
    // A bare first word that has second words stops here and offers them, so "profile" gives "use
    // export import". Single-word commands have none and reach the patterns below.
    for (const std::string& w : CommandTable::FirstWords()) {
        const std::string second = SecondWords(w);
        if (!second.empty())
            s << "        " << w << ") COMPREPLY=($(compgen -W \"" << second << "\" -- \"$cur\")); return ;;\n";
    }
    // Each row becomes a prefix pattern on the joined words that records argument kinds and
    // options and subtracts the row's word count from n. n then becomes the index of the argument
    // being typed: for "profile export Game " n goes from 3 to 1, kind file. Row order matters
    // because case takes the first match, and "light mode"* would also match "light modes".
    for (const CommandSpec& c : CommandTable::Commands()) {
        const auto w = Words(c.words);
        s << "        \"" << c.words << "\"*) kinds=\"";
        for (const ArgSpec& a : c.args) s << KindName(a.kind) << " ";
        s << "\" options=\"" << OptionNames(c) << "\"; ((n -= " << w.size() << ")) ;;\n";
    }
    // If the cursor word starts with a dash, or every argument is given, only options are offered.
    // Otherwise the next kind picks file completion or names from the program, split on line ends
    // so names with spaces stay whole.
    s << "    esac\n"
         "    local kinds_array=($kinds)\n"
         "    if [[ $cur == -* ]] || ((n >= ${#kinds_array[@]})); then COMPREPLY=($(compgen -W \"$options\" -- "
         "\"$cur\")); return; fi\n"
         "    case ${kinds_array[n]} in\n"
         "        file) COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n"
         "        *) local IFS=$'\\n'; COMPREPLY=($(compgen -W \"$(keyvanectl --names \"${kinds_array[n]}\" "
         "2>/dev/null)\" -- \"$cur\")) ;;\n"
         "    esac\n"
         "}\n"
         "complete -F _keyvanectl keyvanectl\n";
    return s.str();
}

// Same plan as Bash with zsh tools. words_ collects the command words and compadd offers the
// choices. kinds is a 1-based array, hence kinds[n+1] where bash reads kinds_array[n].
std::string Completions::Zsh() {
    std::ostringstream s;
    s << "#compdef keyvanectl\n# zsh completion for keyvanectl; written by keyvanectl --completion zsh\n"
         "_keyvanectl() {\n"
         "    local -a words_ commands\n"
         "    local w skip=0\n"
         "    for w in ${words[2,CURRENT-1]}; do\n"
         "        if ((skip)); then skip=0; continue; fi\n"
         "        case $w in --brightness|--speed|--colour) skip=1 ;; -*) ;; *) words_+=$w ;; esac\n"
         "    done\n"
         "    case ${words[CURRENT-1]} in --brightness|--speed) compadd 1 2 3 4; return ;; --colour) return ;; esac\n"
         "    if (( ${#words_} == 0 )); then\n"
         "        commands=(";
    for (const std::string& w : CommandTable::FirstWords()) s << w << " ";
    s << ")\n        compadd -a commands; compadd -- --json --help --version; return\n    fi\n"
         "    local kinds options n=${#words_}\n"
         "    case \"${words_[*]}\" in\n";
    for (const std::string& w : CommandTable::FirstWords()) {
        const std::string second = SecondWords(w);
        if (!second.empty()) s << "        " << w << ") compadd " << second << "; return ;;\n";
    }
    // As in Bash, the first matching pattern wins, so table order decides between "light modes"
    // and "light mode".
    for (const CommandSpec& c : CommandTable::Commands()) {
        s << "        \"" << c.words << "\"*) kinds=(";
        for (const ArgSpec& a : c.args) s << KindName(a.kind) << " ";
        s << ") options=(" << OptionNames(c) << "); ((n -= " << Words(c.words).size() << ")) ;;\n";
    }
    // (@f) splits the program's answer on line ends, so each name stays one candidate even when it
    // holds spaces.
    s << "    esac\n"
         "    if [[ $PREFIX == -* ]] || (( n >= ${#kinds} )); then compadd -- $options; return; fi\n"
         "    case ${kinds[n+1]} in\n"
         "        file) _files ;;\n"
         "        *) local -a names; names=(\"${(@f)$(keyvanectl --names ${kinds[n+1]} 2>/dev/null)}\"); compadd -a "
         "names ;;\n"
         "    esac\n"
         "}\n"
         "_keyvanectl \"$@\"\n";
    return s.str();
}

// Fish completes by conditions rather than a parsing function. File completion is switched off for
// the whole command, and each rule states when it applies through __fish_seen_subcommand_from.
std::string Completions::Fish() {
    std::ostringstream s;
    s << "# fish completion for keyvanectl; written by keyvanectl --completion fish\n"
         "complete -c keyvanectl -f\n"
         "complete -c keyvanectl -l json -d 'the answer as JSON'\n"
         "complete -c keyvanectl -l help -d 'show the commands'\n"
         "complete -c keyvanectl -l version -d 'show the version'\n";
    std::string first;
    for (const std::string& w : CommandTable::FirstWords()) first += (first.empty() ? "" : " ") + w;
    // First words are offered until any of them has been typed.
    s << "complete -c keyvanectl -n 'not __fish_seen_subcommand_from " << first << "' -a '" << first << "'\n";
    for (const CommandSpec& c : CommandTable::Commands()) {
        const auto w = Words(c.words);
        // A second word is offered once its first word is seen and until any second word of that
        // group appears, with the row's summary as description.
        if (w.size() == 2)
            s << "complete -c keyvanectl -n '__fish_seen_subcommand_from " << w[0]
              << "; and not __fish_seen_subcommand_from " << SecondWords(w[0]) << "' -a '" << w[1] << "' -d '"
              << c.summary << "'\n";
        // Argument and option rules apply once all of the command's words have been seen.
        const std::string condition =
            w.size() == 2 ? "__fish_seen_subcommand_from " + w[0] + "; and __fish_seen_subcommand_from " + w[1]
                          : "__fish_seen_subcommand_from " + w[0];
        // Only the first argument gets names from the running program. A File argument, first or
        // last, re-enables file completion with -F, which covers the FILE of "profile export NAME
        // FILE".
        if (!c.args.empty()) {
            const ArgKind kind = c.args.front().kind;
            if (kind == ArgKind::File)
                s << "complete -c keyvanectl -n '" << condition << "' -F\n";
            else
                s << "complete -c keyvanectl -n '" << condition << "' -a '(keyvanectl --names " << KindName(kind)
                  << " 2>/dev/null)'\n";
            if (c.args.size() > 1 && c.args.back().kind == ArgKind::File)
                s << "complete -c keyvanectl -n '" << condition << "' -F\n";
        }
        // fish's -l takes the long name without its two dashes, hence substr(2); -x marks that the
        // option takes a value and suppresses file names.
        for (const OptionSpec& o : CommandTable::Options())
            if (c.options & o.option)
                s << "complete -c keyvanectl -n '" << condition << "' -l " << std::string(o.name).substr(2)
                  << " -x -d '" << o.summary << "'\n";
    }
    return s.str();
}

// The date field of .TH is left empty and the version goes into the source field. Command and
// option texts pass through Troff so their dashes and backslashes print literally.
std::string Completions::ManPage(const std::string& version) {
    std::ostringstream s;
    s << ".TH KEYVANECTL 1 \"\" \"keyvanectl " << version << "\" \"User Commands\"\n"
      << ".SH NAME\nkeyvanectl \\- drive the running Keyvane keyboard program from a terminal\n"
      << ".SH SYNOPSIS\n.B keyvanectl\n[\\fB\\-\\-json\\fR] \\fICOMMAND\\fR [\\fIARGUMENTS\\fR] [\\fIOPTIONS\\fR]\n"
      << ".SH DESCRIPTION\n.B keyvanectl\ntalks to the running \\fBkeyvane\\fR(1) over its private socket in the "
         "user's runtime folder. Every change goes through the program's own pages, device jobs and store, exactly "
         "as a click in its window does. Only the user who runs the program may use it. When Keyvane is not running, "
         "keyvanectl says so and exits with code 3; it never opens the program's store itself.\n"
      << ".PP\nA NAME is matched against the stored names first, and an ID or N is taken as the number the "
         "listing shows. Relative FILE names are taken from the current folder.\n"
      << ".SH COMMANDS\n";
    // Each command becomes a tagged paragraph: the usage line in bold, then the summary, with
    // "(takes --json)" added for rows flagged as reading.
    for (const CommandSpec& c : CommandTable::Commands())
        s << ".TP\n.B " << Troff(CommandTable::Usage(c)) << "\n"
          << Troff(c.summary) << (c.reading ? " (takes \\-\\-json)" : "") << ".\n";
    s << ".SH OPTIONS\n.TP\n.B \\-\\-json\nPrint the answer as one JSON object, for scripts.\n";
    // .BI alternates bold and italic, so the option name prints bold and the quoted value, with
    // its leading space, italic.
    for (const OptionSpec& o : CommandTable::Options())
        s << ".TP\n.BI " << Troff(o.name) << " \" " << o.value << "\"\n" << Troff(o.summary) << ".\n";
    s << ".TP\n.BI \\-\\-completion \" SHELL\"\nPrint the completion script for bash, zsh or fish.\n"
      << ".TP\n.B \\-\\-help\nList the commands.\n.TP\n.B \\-\\-version\nPrint the version.\n"
      << ".SH EXIT STATUS\n.TP\n.B 0\nDone.\n.TP\n.B 1\nRefused by the program; the reason is printed.\n"
      << ".TP\n.B 2\nUsage error.\n.TP\n.B 3\nKeyvane is not running.\n"
      << ".SH EXAMPLES\n.nf\nkeyvanectl profile use Game\nkeyvanectl light mode 3 \\-\\-brightness 4 \\-\\-colour "
         "ff8000\n"
         "keyvanectl \\-\\-json status\n.fi\n"
      << ".SH SEE ALSO\n\\fBkeyvane\\fR(1)\n";
    return s.str();
}

}  // namespace kv::control
