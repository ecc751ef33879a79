// Scanner for include lines.
//
// What counts is defined line by line, as a reader with a 512-byte line
// buffer would see the source:
//
// - The source is text: CR LF is one line end, as is a lone LF. A CR that is
//   not followed by LF is an ordinary byte, and so is NUL.
// - A line is examined in pieces of at most 511 bytes, the line end counted:
//   a longer line yields a piece at each of its columns 0, 511, 1022, ...
//   Each piece is judged on its own, as if it were a line.
// - A piece counts when its first byte is "#", the first token after it
//   (tokens are separated by runs of blanks and tabs) is exactly "include",
//   and the second token both begins and ends with a double quote and is at
//   least two bytes long. The name is that token without its quotes.
// - A name that make would not read back as exactly that one file name is
//   not listed (reads_back_as_a_name in make_names.cpp says which): a line in
//   an "#if 0" block, which only this tool reads, could otherwise make the
//   build run a command of the source's choosing, or hide or demote the
//   source's other prerequisites.
//
// Line by line is not how it is done, though: most bytes of a source are
// nowhere near a "#". The scanner reads large blocks, jumps from "#" to "#"
// with memchr, and for each one asks whether it starts a piece: it does when
// its column is a multiple of 511. The column comes from the last line feed
// before it, found by searching backwards, never past a byte already
// searched, so every byte is looked at a bounded number of times however
// long the lines are; a "#" right after a line feed, as most are, needs no
// search at all. A piece that may run past the end of the block (its 511
// bytes and the one after them, which tells whether a line feed follows a
// CR) is moved to the front of the buffer and finished after the next read.
// Columns count bytes as read: translating CR LF removes only a CR right
// before a line end, which never moves a piece start.
#include "include_scanner.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "dependency_file.h"
#include "make_names.h"
#include "os.h"

namespace incdeps {

namespace {

constexpr std::size_t piece_size = 511;
// Bytes needed from a piece's start to know where it ends.
constexpr std::size_t window = piece_size + 1;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The last line feed in [begin, end), or nullptr.
const char* last_line_feed(const char* begin, const char* end) {
#ifdef __GLIBC__
    return static_cast<const char*>(memrchr(begin, '\n', end - begin));
#else
    while (end != begin)
        if (*--end == '\n') return end;
    return nullptr;
#endif
}

// Where the content of the piece starting at `p` ends: after at most 511
// bytes, and before its line end, which is known to lie at `from` or after.
// [p, end) holds the whole window or the rest of the source.
const char* piece_end(const char* p, const char* from, const char* end) {
    const char* limit = std::min(end, p + window);
    const char* lf = static_cast<const char*>(std::memchr(from, '\n', limit - from));
    if (lf == nullptr) return std::min(end, p + piece_size);
    if (lf > p && lf[-1] == '\r') --lf;
    return std::min(lf, p + piece_size);
}

const char* skip_blanks(const char* p, const char* stop) {
    while (p < stop && is_blank(*p)) ++p;
    return p;
}

const char* skip_token(const char* p, const char* stop) {
    while (p < stop && !is_blank(*p)) ++p;
    return p;
}

// Judges the piece that begins with the "#" at `p`; [p, end) holds the whole
// window or the rest of the source. Returns 0, or the error number of a
// failed write. Most such pieces are other directives, and most include
// lines name a header in angle brackets, so the piece's end is looked for
// only once an opening double quote is found: "include", the blanks around
// it and the quote hold no line end, so if they lie within the first 511
// bytes they lie within the piece.
int examine_piece(const char* p, const char* end, std::FILE* out) {
    const char* at_most = std::min(end, p + piece_size);  // the piece ends here or before
    const char* word = p + 1;
    if (*word != 'i') {  // "#define", "#endif", or blanks first; see `storage`
        if (!is_blank(*word)) return 0;
        word = skip_blanks(word, at_most);
    }
    if (at_most - word < 7 || std::memcmp(word, "include", 7) != 0) return 0;
    const char* after = word + 7;
    if (after == at_most || !is_blank(*after)) return 0;  // no second word, or a longer first
    const char* name = skip_blanks(after + 1, at_most);
    if (name == at_most || *name != '"') return 0;  // most often "<": not worth reading on
    const char* stop = piece_end(p, name, end);
    const char* name_end = skip_token(name, stop);
    if (name_end - name < 2 || name_end[-1] != '"') return 0;
    if (!reads_back_as_a_name(name + 1, name_end - name - 2)) return 0;
    return add_prerequisite(out, name + 1, name_end - name - 2);
}

// Where the current line starts, kept up to date as the scanner moves forward
// through the source by searching backwards for line feeds. The byte before
// the buffer's first is always at hand (see `storage`), so a "#" right after
// a line feed, as most are, is known to begin a piece without a search.
struct line_position {
    std::uint64_t base = 0;      // source offset of the buffer's first byte
    std::uint64_t line = 0;      // source offset where the current line starts
    std::uint64_t searched = 0;  // the line feeds before this offset are accounted for

    // Accounts for the line feeds up to `p` in the buffer `buf`, searching
    // only what has not been searched yet, and tells whether `p` begins a
    // piece.
    bool advance(const char* buf, const char* p) {
        if (p[-1] == '\n') {
            line = searched = base + (p - buf);
            return true;
        }
        if (const char* lf = last_line_feed(buf + (searched - base), p))
            line = base + (lf - buf) + 1;
        searched = base + (p - buf);
        return (searched - line) % piece_size == 0;
    }
};

// Examines every piece in [buf, end) that begins with "#". Sets `rest` to the
// start of a piece that may run on past `end`, to be finished after the next
// read, or to `end` when there is none. Returns 0, or the error number of a
// failed write.
int scan_block(const char* buf, const char* end, bool at_end, line_position& pos, std::FILE* out,
               const char*& rest) {
    // A piece that begins here or after may run on past `end`.
    const char* carry_from = at_end ? end : end - std::min<std::size_t>(end - buf, window - 1);
    line_position at = pos;  // a copy the compiler may keep in registers
    const char* from = buf;
    while (const char* hash = static_cast<const char*>(std::memchr(from, '#', end - from))) {
        from = hash + 1;
        if (!at.advance(buf, hash)) continue;
        if (hash >= carry_from) {
            pos = at;
            rest = hash;
            return 0;
        }
        if (int error = examine_piece(hash, end, out)) return error;
    }
    at.advance(buf, end);
    pos = at;
    rest = end;
    return 0;
}

// The block and the piece carried over in front of it, after the byte that
// comes before them in the source (a line feed at the source's start), and
// with one spare byte after them, so that the byte after a "#" can always be
// read: past the end, whatever it holds, the checks that follow find no
// include line. Static, not on the stack: a small stack limit must not crash
// the tool.
char storage[1 + window + largest_block + 1];
char* const buf = storage + 1;

}  // namespace

scan_result scan_includes(int src, std::FILE* out, std::size_t block) {
    block = std::clamp<std::size_t>(block, 1, largest_block);
    line_position pos;
    std::size_t kept = 0;  // bytes carried over at the front of buf
    buf[-1] = '\n';
    bool waited = false;
    for (bool first = true;; first = false) {
        const long got = first ? os::first_read(src, buf + kept, block, waited)
                               : os::read_source(src, buf + kept, block);
        if (got < 0) return {.read_error = errno != 0 ? errno : EIO, .waited = waited};
        // A read may return fewer bytes than asked for before the end (a
        // pipe, a terminal); only a read of nothing is the end.
        const bool at_end = got == 0;
        const char* end = buf + kept + got;
        const char* rest = end;
        if (int error = scan_block(buf, end, at_end, pos, out, rest))
            return {.write_error = error, .waited = waited};
        if (at_end) return {.waited = waited};
        kept = end - rest;
        std::memmove(buf - 1, rest - 1, kept + 1);
        pos.base += rest - buf;
    }
}

}  // namespace incdeps
