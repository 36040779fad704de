// SPDX-License-Identifier: MIT
// Check files of the common tools; see checkfile.h.
#include "formats/checkfile.h"

#include <algorithm>
#include <array>

#include "engine/methods.h"
#include "os/text.h"

namespace brivox {
namespace {

// The algorithms, with the tags the writers use. CRC-32 is the zlib CRC,
// which the method PK-Zip computes. A GNU line names its algorithm by its
// width alone (and the check file's name, see AlgorithmOfWidth); MD4 and
// SHA-512/256 only a BSD line's tag can name: their widths are MD5's and
// SHA-256's.
constexpr std::array<CheckAlgorithm, 12> kAlgorithms = {{
    {"CRC32", 8, "PK-Zip", true},
    {"MD5", 32, "MD5 (RFC 1321)", true},
    {"SHA1", 40, "SHA-1", true},
    {"SHA224", 56, "SHA-224", true},
    {"SHA256", 64, "SHA-256", true},
    {"SHA384", 96, "SHA-384", true},
    {"SHA512", 128, "SHA-512", true},
    {"BLAKE2b", 128, "BLAKE2b-512", true},
    {"BLAKE3", 64, "BLAKE3", true},
    {"XXH128", 32, "XXH3-128", true},
    {"MD4", 32, "MD4", false},
    {"SHA512/256", 64, "SHA-512/256", false},
}};

// Other spellings of the tags, folded as FoldedTag folds them: OpenSSL's
// "SHA2-256" and "BLAKE2B-512", "CRC32B" (the zlib CRC, as PHP and others
// name it), xxhsum's "XXH3-128" form.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kTagAliases = {{
    {"SHA2224", "SHA224"}, {"SHA2256", "SHA256"}, {"SHA2384", "SHA384"}, {"SHA2512", "SHA512"},
    {"SHA2512/256", "SHA512/256"}, {"SHA512256", "SHA512/256"}, {"BLAKE2B512", "BLAKE2B"},
    {"CRC32B", "CRC32"}, {"XXH3128", "XXH128"}, {"XXH3", "XXH128"}, {"SHA2", "SHA256"},
}};

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A tag without its dashes, in upper case: "sha-256" becomes "SHA256".
std::string FoldedTag(std::string_view tag) {
    std::string folded;
    for (char c : tag)
        if (c != '-') folded += UpperAscii(c);
    return folded;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsAllHex(std::string_view text) { return !text.empty() && std::ranges::all_of(text, IsHexDigit); }

bool IsTagChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == '_';
}

// ---- Lines ----------------------------------------------------------------------
// The lines of `content` with their numbers, LF ending each and one CR
// before it dropped (as sha256sum reads them: a second CR stays in a GNU
// name). A byte order mark before the first line is dropped. A last line
// without LF still counts.
struct Line {
    std::string_view text;
    std::size_t number;
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::vector<Line> SplitLines(std::string_view content) {
    std::vector<Line> lines;
    if (content.starts_with(kByteOrderMark)) content.remove_prefix(kByteOrderMark.size());
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t end = content.find('\n', pos);
        if (end == std::string_view::npos) end = content.size();
        std::string_view text = content.substr(pos, end - pos);
        if (text.ends_with('\r')) text.remove_suffix(1);
        lines.push_back({text, lines.size() + 1});
        pos = end + 1;
    }
    return lines;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsBlankLine(std::string_view text) { return text.find_first_not_of(" \t\r") == std::string_view::npos; }

std::string_view WithoutLeadingBlanks(std::string_view text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    return text;
}

std::string_view WithoutTrailing(std::string_view text, std::string_view bytes) {
    const std::size_t end = text.find_last_not_of(bytes);
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// A '#' line is a comment of GNU and BSD files (as sha256sum reads them, '#'
// first); in an SFV file one that reads as an SFV line names a file, as
// cksfv and rhash read it, and any other is a comment. A ';' line is a
// comment in SFV files only.
bool IsHashComment(std::string_view text) { return text.starts_with('#'); }
bool IsSemicolonComment(std::string_view text) { return text.starts_with(';'); }

// Undoes the escapes of a line that began with a backslash: "\\", "\n" and
// "\r". Nothing when the name holds another escape or ends in a lone
// backslash.
std::optional<std::string> Unescaped(std::string_view name) {
    std::string plain;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '\\') {
            plain += name[i];
            continue;
        }
        if (++i == name.size()) return std::nullopt;
        switch (name[i]) {
            case '\\': plain += '\\'; break;
            case 'n': plain += '\n'; break;
            case 'r': plain += '\r'; break;
            default: return std::nullopt;
        }
    }
    return plain;
}

// The name of a line, escapes undone when the line began with a backslash.
std::optional<std::string> NameOf(std::string_view name, bool escaped) {
    if (name.empty()) return std::nullopt;
    if (!escaped) return std::string(name);
    return Unescaped(name);
}

// The widths of the checksums that GNU lines carry: CRC-32, MD5 and
// XXH3-128, SHA-1, SHA-224, SHA-256 and BLAKE3, SHA-384, SHA-512 and
// BLAKE2b.
bool IsGnuWidth(std::size_t digits) {
    constexpr std::array<std::size_t, 7> kWidths = {8, 32, 40, 56, 64, 96, 128};
    return std::ranges::find(kWidths, digits) != kWidths.end();
}

// How a file's GNU lines put the name after the checksum. sha256sum takes
// it from the file's first GNU line: "HASH  name" or "HASH *name" (a blank
// and a mode character) and every later line must have the mode character
// too; "HASH name" or "HASH<TAB>name" (one blank) and every later line's
// name begins right after its one blank, so "HASH  x" then names " x".
enum class GnuForm { Unknown, WithMode, OneBlank };

// The checksum's end, where a blank follows it; npos for no GNU line.
std::size_t GnuHashEnd(std::string_view text) {
    std::size_t blank = 0;
    while (blank < text.size() && IsHexDigit(text[blank])) ++blank;
    if (blank == text.size() || !IsBlank(text[blank]) || !IsGnuWidth(blank)) return std::string_view::npos;
    return blank;
}

std::string_view GnuLineBody(std::string_view text, bool& escaped) {
    text = WithoutLeadingBlanks(text);
    escaped = text.starts_with('\\');
    if (escaped) text.remove_prefix(1);
    return text;
}

// The form a GNU line shows; Unknown for a line that is none.
GnuForm GnuFormOf(std::string_view text) {
    bool escaped = false;
    text = GnuLineBody(text, escaped);
    const std::size_t blank = GnuHashEnd(text);
    if (blank == std::string_view::npos || blank + 1 >= text.size()) return GnuForm::Unknown;
    return text[blank + 1] == ' ' || text[blank + 1] == '*' ? GnuForm::WithMode : GnuForm::OneBlank;
}

// A GNU line, perhaps behind blanks and a backslash, read in the file's form
// as sha256sum reads it (see GnuForm).
std::optional<CheckEntry> ParseGnuLine(std::string_view text, GnuForm form) {
    bool escaped = false;
    text = GnuLineBody(text, escaped);
    const std::size_t blank = GnuHashEnd(text);
    if (blank == std::string_view::npos) return std::nullopt;
    std::string_view rest = text.substr(blank + 1);
    const bool mode = rest.starts_with(' ') || rest.starts_with('*');
    if (form == GnuForm::WithMode && !mode) return std::nullopt;
    if (form != GnuForm::OneBlank && mode) rest.remove_prefix(1);
    std::optional<std::string> name = NameOf(rest, escaped);
    if (!name) return std::nullopt;
    CheckEntry entry;
    entry.name = std::move(*name);
    entry.checksum = text.substr(0, blank);
    entry.format = CheckFormat::Gnu;
    return entry;
}

// "TAG (name) = HASH", perhaps behind blanks and a backslash, in the
// spellings the writers use: OpenSSL's "TAG(name)= HASH", the tag padded
// with blanks to line the names up ("MD4   (name)"), blanks around '='
// optional. The name may itself hold ')', so the last one ends it (the
// checksum holds none).
std::optional<CheckEntry> ParseBsdLine(std::string_view text) {
    text = WithoutTrailing(WithoutLeadingBlanks(text), "\r");
    const bool escaped = text.starts_with('\\');
    if (escaped) text.remove_prefix(1);
    std::size_t tagEnd = 0;
    while (tagEnd < text.size() && IsTagChar(text[tagEnd])) ++tagEnd;
    const std::string_view tag = text.substr(0, tagEnd);
    std::size_t open = tagEnd;
    while (open < text.size() && text[open] == ' ') ++open;
    const std::size_t close = text.rfind(')');
    if (tag.empty() || IsAllHex(tag) || open >= text.size() || text[open] != '(' || close == std::string_view::npos ||
        close <= open + 1)
        return std::nullopt;
    std::string_view after = WithoutLeadingBlanks(text.substr(close + 1));
    if (!after.starts_with('=')) return std::nullopt;
    const std::string_view hash = WithoutLeadingBlanks(after.substr(1));
    if (!IsAllHex(hash)) return std::nullopt;
    std::optional<std::string> name = NameOf(text.substr(open + 1, close - open - 1), escaped);
    if (!name) return std::nullopt;
    CheckEntry entry;
    entry.name = std::move(*name);
    entry.checksum = hash;
    entry.tag = tag;
    entry.format = CheckFormat::Bsd;
    return entry;
}

// "name CRC32": the last blank-separated word is eight hex digits, the name
// everything before the blank in front of it, its own blanks kept (as cksfv
// reads it). Blanks and CRs after the checksum are dropped.
std::optional<CheckEntry> ParseSfvLine(std::string_view text) {
    text = WithoutTrailing(text, " \t\r");
    const std::size_t blank = text.find_last_of(" \t");
    if (blank == std::string_view::npos || blank == 0) return std::nullopt;
    const std::string_view hash = text.substr(blank + 1);
    if (hash.size() != 8 || !IsAllHex(hash)) return std::nullopt;
    CheckEntry entry;
    entry.name = text.substr(0, blank);
    entry.checksum = hash;
    entry.format = CheckFormat::Sfv;
    return entry;
}

// A line read both ways: as a line of the GNU and BSD tools (which read
// either in one file) and as an SFV line.
struct Readings {
    std::optional<CheckEntry> tool;  // GNU or BSD
    std::optional<CheckEntry> sfv;
};

// A BSD line of a known tag with a checksum of its width ("CRC32 (x) =
// 0a1b2c3d", as rhash --bsd writes it) is read as one by every tool, though
// its end looks like an SFV line's.
Readings ReadingsOf(std::string_view text, GnuForm form) {
    Readings readings;
    readings.tool = ParseBsdLine(text);
    if (!readings.tool) readings.tool = ParseGnuLine(text, form);
    readings.sfv = ParseSfvLine(text);
    if (readings.tool && readings.tool->format == CheckFormat::Bsd) {
        const std::optional<CheckAlgorithm> algorithm = AlgorithmOfTag(readings.tool->tag);
        if (algorithm && algorithm->hexDigits == readings.tool->checksum.size()) readings.sfv.reset();
    }
    return readings;
}

// ---- PGP clearsigned files --------------------------------------------------------
// The armor of a clearsigned file: the header line and its "Hash:" lines up
// to the first empty line, and the signature block at the end. Lines of
// the signed text that begin with '-' are written behind "- ".
constexpr std::string_view kSignedHeader = "-----BEGIN PGP SIGNED MESSAGE-----";
constexpr std::string_view kSignatureStart = "-----BEGIN PGP SIGNATURE-----";
constexpr std::string_view kSignatureEnd = "-----END PGP SIGNATURE-----";

class Armor {
public:
    // The line as the signed text holds it; nothing for a line of the armor.
    std::optional<std::string_view> Text(std::string_view line) {
        const std::string_view bare = WithoutTrailing(line, " \t\r");
        switch (state_) {
            case State::Outside:
                if (bare == kSignedHeader) {
                    state_ = State::Header;
                    signed_ = true;
                    return std::nullopt;
                }
                return line;
            case State::Header:
                if (bare.empty()) state_ = State::Body;
                return std::nullopt;
            case State::Body:
                if (bare == kSignatureStart) {
                    state_ = State::Signature;
                    return std::nullopt;
                }
                if (line.starts_with("- ")) line.remove_prefix(2);
                return line;
            case State::Signature:
                if (bare == kSignatureEnd) state_ = State::Outside;
                return std::nullopt;
        }
        return line;
    }
    bool Signed() const { return signed_; }

private:
    enum class State { Outside, Header, Body, Signature };
    State state_ = State::Outside;
    bool signed_ = false;
};

std::string_view FormatWord(CheckFormat format) {
    switch (format) {
        case CheckFormat::Gnu: return "GNU";
        case CheckFormat::Bsd: return "BSD tag";
        case CheckFormat::Sfv: return "SFV";
        case CheckFormat::Brivox: break;
    }
    return "key file";
}

bool NameContainsNoCase(std::string_view name, std::string_view part) {
    return FoldedTag(name).find(FoldedTag(part)) != std::string::npos;
}

std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool EndsWithNoCase(std::string_view name, std::string_view end) {
    return name.size() >= end.size() && lstrcmpi(name.substr(name.size() - end.size()), end) == 0;
}

// What a check file's own name says of its format: SFV for "*.sfv", the GNU
// and BSD tools for the names their files are given ("SHA256SUMS",
// "*.sha256", "*.md5", "*.b2"...); nothing for another name.
std::optional<bool> NameSaysSfv(std::string_view fileName) {
    if (EndsWithNoCase(fileName, ".sfv")) return true;
    for (std::string_view end : {"sums", ".md5", ".sha1", ".sha224", ".sha256", ".sha384", ".sha512", ".b2", ".b3",
                                 ".blake2", ".blake3", ".xxh128", ".xxh3", ".md4", ".md5sum", ".sha256sum"})
        if (EndsWithNoCase(fileName, end)) return false;
    return std::nullopt;
}

// ---- The whole file ---------------------------------------------------------------
// A line that may name a file, with its readings.
struct Read {
    std::size_t number;
    Readings readings;
};

// The lines of a check file by what they may be.
struct SortedLines {
    std::vector<Read> lines;               // may name files
    std::vector<Read> hashLines;           // '#' first: their SFV reading only
    std::vector<std::size_t> semicolons;   // ';' first
    bool signedText = false;
};

SortedLines SortLines(std::string_view content) {
    SortedLines sorted;
    Armor armor;
    std::vector<std::pair<std::size_t, std::string_view>> texts;
    GnuForm form = GnuForm::Unknown;
    for (const Line& line : SplitLines(content)) {
        const std::optional<std::string_view> text = armor.Text(line.text);
        if (!text || IsBlankLine(*text)) continue;
        if (IsHashComment(*text)) {
            sorted.hashLines.push_back({line.number, {std::nullopt, ParseSfvLine(*text)}});
        } else if (IsSemicolonComment(*text)) {
            sorted.semicolons.push_back(line.number);
        } else {
            texts.emplace_back(line.number, *text);
            if (form == GnuForm::Unknown && !ParseBsdLine(*text)) form = GnuFormOf(*text);
        }
    }
    for (const auto& [number, text] : texts) sorted.lines.push_back({number, ReadingsOf(text, form)});
    sorted.signedText = armor.Signed();
    return sorted;
}

struct FormatDecision {
    bool sfv = false;
    bool certain = true;  // the lines themselves told it, all one way
};

// The format of a file is decided from all its lines. A line that reads
// only as GNU or BSD, or only as SFV, tells it; where lines of both kinds
// are present the larger number wins, and the lines of the other kind fail.
// When no line tells it (every line reads both ways), the file's name does,
// then ';' comment lines (which the SFV writers put at the top); failing
// those, and in a file of both kinds, a line that reads both ways fails as
// damaged: either reading could check a file its writer never meant. '#'
// lines tell nothing.
FormatDecision DecideFormat(const SortedLines& sorted, std::string_view fileName) {
    std::size_t toolOnly = 0, sfvOnly = 0;
    for (const Read& read : sorted.lines) {
        toolOnly += read.readings.tool && !read.readings.sfv;
        sfvOnly += read.readings.sfv && !read.readings.tool;
    }
    if (toolOnly != 0 || sfvOnly != 0) return {sfvOnly > toolOnly, toolOnly == 0 || sfvOnly == 0};
    if (const std::optional<bool> named = NameSaysSfv(fileName)) return {*named, true};
    if (!sorted.semicolons.empty()) return {true, true};
    return {false, false};
}

// A line's entry in the decided format, or why it names no file.
CheckEntry EntryOf(Read& read, const FormatDecision& decision, CheckFormat format) {
    std::optional<CheckEntry>& mine = decision.sfv ? read.readings.sfv : read.readings.tool;
    const std::optional<CheckEntry>& other = decision.sfv ? read.readings.tool : read.readings.sfv;
    CheckEntry entry;
    if (mine && other && !decision.certain) {
        entry.problem = "reads as a line of two formats";
    } else if (mine && mine->name.ends_with('/')) {
        entry.problem = "names a directory";  // as sha256sum, which fails it
    } else if (mine) {
        entry = std::move(*mine);
    } else {
        entry.problem = std::string(decision.sfv ? "not an " : "not a ") + std::string(FormatWord(format)) + " check line";
    }
    entry.lineNumber = read.number;
    return entry;
}

}  // namespace

Result<CheckFile> ParseCheckFile(std::string_view content, std::string_view fileName) {
    SortedLines sorted = SortLines(content);
    const FormatDecision decision = DecideFormat(sorted, fileName);
    CheckFile file;
    file.signedText = sorted.signedText;
    std::vector<Read>& lines = sorted.lines;
    // In an SFV file a '#' line that reads as an SFV line names a file, as
    // cksfv and rhash read it; in the others '#' lines are comments.
    if (decision.sfv) {
        for (Read& read : sorted.hashLines)
            if (read.readings.sfv) lines.push_back(std::move(read));
        std::ranges::stable_sort(lines, {}, &Read::number);
    }
    if (lines.empty()) return file;  // nothing to verify
    if (std::ranges::none_of(lines, [](const Read& read) { return read.readings.tool || read.readings.sfv; }))
        return Error{"line " + std::to_string(lines.front().number) + ": not a line of a key file or a check file"};
    if (!decision.sfv) {
        // ';' lines are no comments outside SFV files.
        for (std::size_t number : sorted.semicolons) {
            CheckEntry entry;
            entry.lineNumber = number;
            entry.problem = "not a check line";
            file.entries.push_back(std::move(entry));
        }
    }
    std::size_t bsd = 0, gnu = 0;
    for (const Read& read : lines)
        if (read.readings.tool) ++(read.readings.tool->format == CheckFormat::Bsd ? bsd : gnu);
    file.format = decision.sfv ? CheckFormat::Sfv : bsd > gnu ? CheckFormat::Bsd : CheckFormat::Gnu;
    for (Read& read : lines) file.entries.push_back(EntryOf(read, decision, file.format));
    std::ranges::stable_sort(file.entries, {}, &CheckEntry::lineNumber);
    return file;
}

Result<CheckFile> ParseCheckFile(std::string_view content) { return ParseCheckFile(content, {}); }

namespace {

// ---- Writing --------------------------------------------------------------------
bool NeedsEscape(std::string_view name) { return name.find_first_of("\\\n\r") != std::string_view::npos; }

// Appends `name` with backslash, newline and carriage return written as
// "\\", "\n" and "\r", one character at a time.
void AppendEscaped(std::string& out, std::string_view name) {
    for (char c : name) {
        switch (c) {
            case '\\': out.push_back('\\'); out.push_back('\\'); break;
            case '\n': out.push_back('\\'); out.push_back('n'); break;
            case '\r': out.push_back('\\'); out.push_back('r'); break;
            default: out.push_back(c);
        }
    }
}

std::string Escaped(std::string_view name) {
    std::string escaped;
    AppendEscaped(escaped, name);
    return escaped;
}

std::string InCase(std::string_view checksum, bool upper) {
    std::string text(checksum);
    for (char& c : text) c = upper ? UpperAscii(c) : LowerAscii(c);
    return text;
}

}  // namespace

std::optional<CheckFormat> CheckFormatNamed(std::string_view name) {
    constexpr std::array<std::pair<std::string_view, CheckFormat>, 4> kNames = {{
        {"brivox", CheckFormat::Brivox}, {"gnu", CheckFormat::Gnu}, {"bsd", CheckFormat::Bsd}, {"sfv", CheckFormat::Sfv},
    }};
    for (const auto& [word, format] : kNames)
        if (lstrcmpi(word, name) == 0) return format;
    return std::nullopt;
}

// ---- Algorithms -------------------------------------------------------------------

std::optional<CheckAlgorithm> AlgorithmOfTag(std::string_view tag) {
    std::string wanted = FoldedTag(tag);
    for (const auto& [alias, folded] : kTagAliases)
        if (wanted == alias) wanted = folded;
    for (const CheckAlgorithm& algorithm : kAlgorithms)
        if (FoldedTag(algorithm.tag) == wanted) return algorithm;
    return std::nullopt;
}

int MethodOfAlgorithm(const CheckAlgorithm& algorithm) {
    for (int i = 0; i < kAllMethodCount; ++i)
        if (MethodName(i) == algorithm.methodName) return i;
    return -1;
}

std::optional<CheckAlgorithm> AlgorithmOfMethod(int methodIndex) {
    for (const CheckAlgorithm& algorithm : kAlgorithms)
        if (methodIndex >= 0 && MethodOfAlgorithm(algorithm) == methodIndex) return algorithm;
    return std::nullopt;
}

// Where two algorithms share a width, the check file's name tells them
// apart as their writers name the files: BLAKE3 for "B3SUMS" or "*.b3",
// BLAKE2b for "B2SUMS" or "*.b2", XXH3-128 for a name holding "xxh";
// otherwise SHA-256, SHA-512 and MD5 as before. A name that says "sha" or
// "md5" means that ("lab3.sha256" holds SHA-256).
std::optional<CheckAlgorithm> AlgorithmOfWidth(std::size_t hexDigits, std::string_view fileName) {
    const bool named = NameContainsNoCase(fileName, "sha") || NameContainsNoCase(fileName, "md5");
    const bool blake3 = !named && NameContainsNoCase(fileName, "b3");
    const bool blake2 = !named && NameContainsNoCase(fileName, "b2");
    const bool xxh = !named && NameContainsNoCase(fileName, "xxh");
    for (const CheckAlgorithm& algorithm : kAlgorithms) {
        if (algorithm.hexDigits != hexDigits || !algorithm.byWidth) continue;
        if (algorithm.tag == "SHA256" && blake3) continue;
        if (algorithm.tag == "BLAKE3" && !blake3) continue;
        if (algorithm.tag == "SHA512" && blake2) continue;
        if (algorithm.tag == "BLAKE2b" && !blake2) continue;
        if (algorithm.tag == "MD5" && xxh) continue;
        if (algorithm.tag == "XXH128" && !xxh) continue;
        return algorithm;
    }
    return std::nullopt;
}

// ---- Reading --------------------------------------------------------------------

bool IsCheckFile(const std::string& path) {
    const Result<std::string> content = ReadKeyFileContent(path);
    if (!content) return false;
    const Result<CheckFile> file = ParseCheckFile(*content, FileNameOf(path));
    return file && !file->entries.empty() &&
           std::ranges::all_of(file->entries, [](const CheckEntry& entry) { return entry.problem.empty(); });
}

bool IsSignedCheckFile(const std::string& path) {
    const Result<std::string> content = ReadKeyFileContent(path);
    // Without the armor's header line anywhere, no need to read the lines.
    if (!content || content->find(kSignedHeader) == std::string::npos) return false;
    const Result<CheckFile> file = ParseCheckFile(*content, FileNameOf(path));
    return file && file->signedText;
}

// ---- The reader -------------------------------------------------------------------

Result<CheckFileReader> CheckFileReader::Open(const std::string& path, int methodIndex) {
    Result<std::string> content = ReadKeyFileContent(path);
    if (!content) return Error{content.error()};
    Result<CheckFile> file = ParseCheckFile(*content, FileNameOf(path));
    if (!file) return Error{file.error()};
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    return CheckFileReader(std::move(*file), directory, fileName, methodIndex);
}

CheckFileReader::CheckFileReader(CheckFile file, std::string directory, std::string fileName, int methodIndex)
    : file_(std::move(file)), directory_(std::move(directory)), fileName_(std::move(fileName)),
      methodIndex_(methodIndex) {}

// The method line for an entry: the method named by the caller, else its
// tag's, CRC-32's for SFV, or its width's. A method line that names nothing
// fails the lines under it as of an unknown method.
KeyLine CheckFileReader::MethodLineFor(const CheckEntry& entry) const {
    KeyLine line;
    line.kind = KeyLine::Method;
    line.lineNumber = entry.lineNumber;
    std::optional<CheckAlgorithm> algorithm;
    switch (entry.format) {
        case CheckFormat::Bsd: algorithm = AlgorithmOfTag(entry.tag); break;
        case CheckFormat::Sfv: algorithm = AlgorithmOfTag("CRC32"); break;
        default: algorithm = AlgorithmOfWidth(entry.checksum.size(), fileName_); break;
    }
    line.methodIndex = methodIndex_ >= 0 ? methodIndex_ : algorithm ? MethodOfAlgorithm(*algorithm) : -1;
    line.name = algorithm ? std::string(algorithm->methodName) : entry.tag;
    return line;
}

// The directory of an entry's file: the full path's, or the check file's
// followed by the directories the name holds ("./" dropped from its front,
// with the slashes after it: ".//etc/f" is "etc/f" below the check file, as
// the peers read it, never "/etc/f").
std::string CheckFileReader::DirectoryOf(const CheckEntry& entry) const {
    std::string_view name = entry.name;
    const bool full = name.starts_with('/');
    while (!full && name.starts_with("./")) name.remove_prefix(std::min(name.size(), name.find_first_not_of('/', 1)));
    const std::size_t slash = name.rfind('/');
    const std::string_view below = slash == std::string_view::npos ? std::string_view() : name.substr(0, slash + 1);
    return full ? std::string(below) : directory_ + std::string(below);
}

KeyLine CheckFileReader::FileLineFor(const CheckEntry& entry) const {
    KeyLine line;
    line.kind = KeyLine::File;
    line.lineNumber = entry.lineNumber;
    line.directory = DirectoryOf(entry);
    if (!entry.problem.empty()) {
        line.name = LineLabel(entry.lineNumber);
        line.hasName = true;
        line.damaged = true;
        line.path = line.directory + line.name;
        return line;
    }
    const std::size_t slash = entry.name.rfind('/');
    const std::string name = slash == std::string::npos ? entry.name : entry.name.substr(slash + 1);
    line.name = name;  // as the file is named: the errors file escapes what it must
    line.hasName = !name.empty();
    line.checksum = entry.checksum;
    line.hasChecksum = true;
    line.path = line.directory + name;
    line.tooLong = line.path.size() > kMaxPath;
    return line;
}

std::optional<KeyLine> CheckFileReader::Next() {
    if (!started_) {
        // The empty directory line that follows a key file's title, so that
        // the errors file of a check file has a key file's shape.
        started_ = true;
        KeyLine line;
        line.kind = KeyLine::Directory;
        return line;
    }
    if (next_ >= file_.entries.size()) return std::nullopt;
    const CheckEntry& entry = file_.entries[next_];
    if (entry.problem.empty()) {
        KeyLine method = MethodLineFor(entry);
        if (method_ != method.methodIndex) {
            method_ = method.methodIndex;
            return method;
        }
    }
    const std::string directory = DirectoryOf(entry);
    if (inForce_ != directory) {
        inForce_ = directory;
        KeyLine line;
        line.kind = KeyLine::Directory;
        line.directory = directory;
        line.lineNumber = entry.lineNumber;
        return line;
    }
    ++next_;
    return FileLineFor(entry);
}

// ---- Writing --------------------------------------------------------------------

// An SFV line carries any name but one holding LF or CR, or one that reads
// as a comment (';' first). The file's ';' header keeps a name that
// reads as a GNU line too ("00000000  x") an SFV name.
bool CheckLineCanCarry(CheckFormat format, std::string_view name) {
    // A name ending in '/' names a directory: the reader fails such a line.
    if (name.empty() || name.ends_with('/')) return false;
    if (format != CheckFormat::Sfv) return true;
    return name.find_first_of("\n\r") == std::string_view::npos && !name.starts_with(';') &&
           !name.starts_with(kByteOrderMark);
}

std::string CheckFileHeader(CheckFormat format) {
    return format == CheckFormat::Sfv ? "; Written by brivox-cli\n" : std::string();
}

bool CheckFormatCarries(CheckFormat format, int methodIndex) {
    switch (format) {
        case CheckFormat::Brivox: return true;
        case CheckFormat::Gnu: return AlgorithmOfMethod(methodIndex).has_value() && AlgorithmOfMethod(methodIndex)->byWidth;
        case CheckFormat::Bsd: return AlgorithmOfMethod(methodIndex).has_value();
        case CheckFormat::Sfv: return MethodOfAlgorithm(*AlgorithmOfTag("CRC32")) == methodIndex;
    }
    return false;
}

std::string_view CheckFormatCannotCarry(CheckFormat format) {
    return format == CheckFormat::Sfv ? "SFV files hold CRC-32 checksums only (method PK-Zip)."
                                      : "GNU and BSD check files hold the standard algorithms only.";
}

int DefaultCheckMethod(CheckFormat format) {
    const int sha256 = MethodOfAlgorithm(*AlgorithmOfTag("SHA256"));
    if (format != CheckFormat::Sfv && sha256 >= 0) return sha256;
    return MethodOfAlgorithm(*AlgorithmOfTag("CRC32"));
}

std::string CheckLine(CheckFormat format, std::string_view tag, std::string_view name, std::string_view checksum) {
    const bool escape = format != CheckFormat::Sfv && NeedsEscape(name);
    const std::string shown = escape ? Escaped(name) : std::string(name);
    const std::string lead = escape ? "\\" : "";
    switch (format) {
        case CheckFormat::Bsd: return lead + std::string(tag) + " (" + shown + ") = " + InCase(checksum, false) + "\n";
        case CheckFormat::Sfv: return shown + " " + InCase(checksum, true) + "\n";
        default: return lead + InCase(checksum, false) + "  " + shown + "\n";
    }
}

}  // namespace brivox
