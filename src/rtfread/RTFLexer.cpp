/*
 * Reads RTF tokens from the input buffer: control words and symbols, hex escapes, binary data and
 * whole groups as raw text. The common control word is taken by an inline step in the header, and
 * readOtherKeyword handles what that step leaves, byte by byte with refills in between. Each
 * reader consumes exactly its token and gives back a delimiter that belongs to the next one, so
 * the calls can follow each other in any order on the one shared input. Runs of ordinary bytes are
 * measured in the waiting block and taken in one step.
 */
#include "rtfread/RTFLexer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "rtfread/RTFResult.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vel {

namespace {

// Plain ASCII ranges, independent of the locale. The -1 that get() answers at the end of the input
// is not a letter, so loops over letters stop there by themselves.
bool isLetter(int ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }
bool isDigit(int ch) { return ch >= '0' && ch <= '9'; }

// Lower case, so the parameter text of a hex escape comes out the same however the document
// spelled it.
constexpr char kHexDigits[] = "0123456789abcdef";

}  // namespace

// Stops at the first byte that kPlainByte excludes. The vector part and the byte loop must agree
// on that set: a byte added to one has to be added to the other.
std::size_t leadingPlainBytes(std::string_view text) {
    const char* const p = text.data();
    const std::size_t n = text.size();
    std::size_t k = 0;
#if defined(__SSE2__)
    // Sixteen bytes a step: the six bytes that end a run, compared at once.
    const __m128i nul = _mm_setzero_si128();
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i open = _mm_set1_epi8('{');
    const __m128i close = _mm_set1_epi8('}');
    // k never exceeds n, so the subtraction cannot wrap, and a full load happens only with sixteen
    // bytes left. The remaining tail goes to the byte loop below.
    for (; n - k >= 16; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
        const __m128i ends = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, nul), _mm_cmpeq_epi8(v, cr)),
                         _mm_or_si128(_mm_cmpeq_epi8(v, lf), _mm_cmpeq_epi8(v, backslash))),
            _mm_or_si128(_mm_cmpeq_epi8(v, open), _mm_cmpeq_epi8(v, close)));
        // Bit i of the mask belongs to byte i, so the count of trailing zeros is the number of
        // plain bytes in front. With an ending byte at offset 3 the mask's lowest set bit is 3 and
        // the answer is k + 3.
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(ends));
        if (mask != 0) return k + static_cast<std::size_t>(std::countr_zero(mask));
    }
#endif
    while (k < n && kPlainByte[static_cast<unsigned char>(p[k])]) ++k;
    return k;
}

// The general path behind readKeyword, also used where a word may run over the end of a block. It
// fills the same token fields as the inline path, and both must leave the same result for the same
// bytes.
int RTFLexer::readOtherKeyword(RTFTokenKeyword& t) {
    int ch = input.get();
    if (ch < 0) return kRtfEndOfInput;
    // The caller's token is reused, so the text of an earlier parameter is cleared first.
    t.parameterChars[0] = '\0';
    t.parameterSize = 0;
    if (!isLetter(ch)) {
        // Control symbol: one character, nothing after it is consumed.
        t.nameText[0] = static_cast<char>(ch);
        t.nameText[1] = '\0';
        t.nameSize = 1;
        t.parameterPresent = false;
        if (ch == '\'') {
            int v = 0;
            if (int rc = readHexByte(v); rc != kRtfOk) return rc;
            t.parameterValue = v;
            // The parameter text is rebuilt from the value: \'E9 gives v = 233, whose halves 14
            // and 9 yield "e9".
            t.parameterChars[0] = kHexDigits[v >> 4];
            t.parameterChars[1] = kHexDigits[v & 15];
            t.parameterChars[2] = '\0';
            t.parameterSize = 2;
            t.parameterPresent = true;
        }
        return kRtfOk;
    }
    // Control word: the letters, truncated to the name capacity (a truncated
    // name is longer than any known word, so it matches nothing).
    int n = 0;
    do {
        if (n < RTFTokenKeyword::kMaxNameLength) t.nameText[n++] = static_cast<char>(ch);
        // The letters waiting in the block, scanned in place.
        const std::string_view waiting = input.unread();
        std::size_t k = 0;
        while (k < waiting.size() && isLetter(static_cast<unsigned char>(waiting[k]))) ++k;
        // Letters beyond the capacity are not copied, yet skip(k) below still consumes them, so
        // the rest of an overlong name does not turn into text.
        const std::size_t kept = std::min<std::size_t>(k, static_cast<std::size_t>(RTFTokenKeyword::kMaxNameLength - n));
        if (kept > 0) std::memcpy(t.nameText.data() + n, waiting.data(), kept);
        n += static_cast<int>(kept);
        input.skip(k);
        ch = input.get();
    } while (isLetter(ch));
    t.nameText[n] = '\0';
    t.nameSize = static_cast<uint8_t>(n);

    bool negative = false;
    if (ch == '-') {
        negative = true;
        ch = input.get();
        if (ch < 0) return kRtfEndOfInput;
    }
    if (isDigit(ch)) {
        int p = 0;
        if (negative) t.parameterChars[p++] = '-';
        // One more than the largest int32_t, so that -2147483648 can be held before the sign is
        // applied. A longer positive number ends at 2147483647, a longer negative one at
        // -2147483648.
        constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
        int64_t v = 0;
        do {
            // The digit text stops at its capacity while the value goes on being computed from all
            // digits.
            if (p < RTFTokenKeyword::kMaxParameterLength) t.parameterChars[p++] = static_cast<char>(ch);
            v = v * 10 + (ch - '0');
            if (v > kLimit) v = kLimit;  // saturate; the digits are still consumed
            ch = input.get();
        } while (isDigit(ch));
        t.parameterChars[p] = '\0';
        t.parameterSize = static_cast<uint8_t>(p);
        if (negative) {
            t.parameterValue = static_cast<int32_t>(-v);
        } else {
            t.parameterValue = static_cast<int32_t>(v > kLimit - 1 ? kLimit - 1 : v);
        }
        t.parameterPresent = true;
    } else {
        t.parameterPresent = false;  // a lone minus sign is dropped
    }
    // A blank belongs to the word and is dropped; anything else is the start of the next token.
    // The end of the input is handed back too, so a word that ends with the input still counts as
    // complete.
    if (ch != ' ') input.unget(ch);
    return kRtfOk;
}

// value is written only after both digits were read. A character that is no hex digit has been
// consumed when the error is answered.
int RTFLexer::readHexByte(int& value) {
    int v = 0;
    for (int i = 0; i < 2; ++i) {
        int ch = input.get();
        if (ch < 0) return kRtfEndOfInput;
        if (isDigit(ch)) {
            v = v * 16 + (ch - '0');
        } else if (ch >= 'a' && ch <= 'f') {
            v = v * 16 + (ch - 'a' + 10);
        } else if (ch >= 'A' && ch <= 'F') {
            v = v * 16 + (ch - 'A' + 10);
        } else {
            return kRtfBadHexDigit;
        }
    }
    value = v;
    return kRtfOk;
}

// Takes the bytes uninterpreted, so braces and backslashes among them have no effect. A count of 0
// succeeds without reading.
int RTFLexer::skipBinaryData(int count) {
    if (count < 0) return kRtfBadBinary;
    for (int i = 0; i < count; ++i) {
        if (input.get() < 0) return kRtfBadBinary;
    }
    return kRtfOk;
}

// Bytes from 0x80 up are above the blank and are answered as characters; 0x7F is the one higher
// code that is passed over.
int RTFLexer::skipSpace() {
    for (;;) {
        int ch = input.get();
        if (ch < 0) return -1;
        if (ch > ' ' && ch != 0x7F) return ch;  // blanks and control characters are skipped
    }
}

// Builds the result in a local string and moves it into text at the very end, which is why each
// early return leaves text empty.
int RTFLexer::readGroupRaw(std::string_view name, std::string& text, bool keepZeroBytes) {
    text.clear();
    std::string out;
    bool tooLong = false;
    // At the limit the byte is dropped and tooLong set; the loops test that flag and the error is
    // answered once after them.
    auto put = [&](int ch) {
        if (out.size() == kMaxRawGroupLength) {
            tooLong = true;
            return;
        }
        out.push_back(static_cast<char>(ch));
    };
    auto next = [&]() {
        for (;;) {
            int ch = input.get();
            if (ch != 0 || keepZeroBytes) return ch;
        }
    };

    // Adds just what the name lacks: "pict" becomes "{\pict ", while "{\*\atnid" already has both
    // characters and gets the blank alone.
    const bool brace = !name.empty() && name[0] == '{';
    if (!brace) put('{');
    if (name.substr(brace ? 1 : 0, 1) != "\\") put('\\');
    for (char c : name) put(static_cast<unsigned char>(c));
    put(' ');

    // Counts groups opened inside this one. The group's own brace is not counted, so its end is
    // the "}" that takes the count to -1.
    int braces = 0;
    while (!tooLong) {
        // Ordinary bytes (most of a picture's hex data) are taken from the
        // block in one step.
        const std::string_view waiting = input.unread();
        const std::size_t k = leadingPlainBytes(waiting);
        if (k > 0) {
            if (k > kMaxRawGroupLength - out.size()) return kRtfTooLong;
            out.append(waiting.data(), k);
            input.skip(k);
        }
        int ch = input.get();
        if (ch == 0 && !keepZeroBytes) continue;
        if (ch < 0) return kRtfEndOfInput;
        put(ch);
        if (ch == '{') {
            ++braces;
        } else if (ch == '}') {
            if (--braces < 0) break;
        } else if (ch == '\\') {
            // A backslash takes the next character with it: an escaped brace
            // does not count. \binN data is copied without looking at it.
            int c = next();
            if (c < 0) return kRtfEndOfInput;
            put(c);
            if (!isLetter(c)) continue;
            // w counts all letters of the word but only the first three are kept, so "binary" ends
            // with w = 6 and is not taken for "bin".
            char word[4] = {};
            int w = 0;
            word[w++] = static_cast<char>(c);
            for (c = input.get(); isLetter(c); c = input.get()) {
                put(c);
                if (w < 3) word[w] = static_cast<char>(c);
                ++w;
            }
            const bool binWord = w == 3 && std::memcmp(word, "bin", 3) == 0;
            if (!binWord || !isDigit(c)) {
                // The byte after the word goes back to the main loop, where a brace or a backslash
                // in that place gets its usual meaning.
                input.unget(c);
                continue;
            }
            int64_t count = 0;
            for (; isDigit(c); c = input.get()) {
                put(c);
                count = count * 10 + (c - '0');
                if (count > std::numeric_limits<int32_t>::max()) count = std::numeric_limits<int32_t>::max();
            }
            // One blank after the number is the delimiter and not part of the counted data.
            if (c == ' ') {
                put(c);
            } else {
                input.unget(c);
            }
            // Reads with input.get() and not next(): the count covers NUL bytes, so dropping them
            // here would leave the copy shorter than its \binN says.
            for (int64_t i = 0; i < count && !tooLong; ++i) {
                int b = input.get();
                if (b < 0) return kRtfEndOfInput;
                put(b);
            }
        }
    }
    if (tooLong) return kRtfTooLong;
    text = std::move(out);
    return kRtfOk;
}

}  // namespace vel
