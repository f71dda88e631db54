// The bridge's wire format: a strict reader for the requests pages send, and the refusal reply.
#include "shell/bridge_message.h"

#include "base/json_string.h"
#include "base/utf8.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace korvid::shell {
namespace {

// A strict reader for RFC 8259 JSON that keeps only the two top-level members it needs and skips
// everything else. Nesting is bounded so a hostile page can't exhaust the stack.
class Reader {
public:
    // Keeps only a view, so the text must outlive the reader.
    explicit Reader(std::string_view text) : m_text(text) {}

    // A syntax error anywhere drops the whole message, even when both needed members were already
    // read.
    std::optional<BridgeRequest> request() {
        BridgeRequest request;
        bool have_id = false;
        bool have_cmd = false;
        skip_space();
        if (!take('{'))
            return std::nullopt;
        skip_space();
        if (!take('}')) {
            for (;;) {
                skip_space();
                std::string key;
                if (!string(&key))
                    return std::nullopt;
                skip_space();
                if (!take(':'))
                    return std::nullopt;
                skip_space();
                // A member given twice counts with its last value, as JSON.parse reads it; the request
                // needs the last "id" to be a number and the last "cmd" a string.
                if (key == "id" && at_number()) {
                    if (!number(&request.id))
                        return std::nullopt;
                    have_id = true;
                } else if (key == "cmd" && at('"')) {
                    // string() appends, so without the clear a repeated "cmd" would join both
                    // values.
                    request.cmd.clear();
                    if (!string(&request.cmd))
                        return std::nullopt;
                    have_cmd = true;
                } else {
                    if (!value(0))
                        return std::nullopt;
                    // Key "id" or "cmd" gets here only with a value of the wrong type, which
                    // cancels an earlier good one: {"id":1,"id":null,"cmd":"x"} is refused.
                    have_id = have_id && key != "id";
                    have_cmd = have_cmd && key != "cmd";
                }
                skip_space();
                if (take(','))
                    continue;
                if (take('}'))
                    break;
                return std::nullopt;
            }
        }
        skip_space();
        // Text left after the closing brace refuses the message, so two objects in a row are not
        // read as one request.
        if (m_pos != m_text.size() || !have_id || !have_cmd)
            return std::nullopt;
        return request;
    }

private:
    // Members of the top-level object have depth 0, so 65 containers may nest inside it; an
    // element within the 65th would have depth 65 and is refused.
    static constexpr int max_depth = 64;

    [[nodiscard]] bool at(char c) const { return m_pos < m_text.size() && m_text[m_pos] == c; }
    [[nodiscard]] bool at_number() const {
        return m_pos < m_text.size() &&
               (m_text[m_pos] == '-' || (m_text[m_pos] >= '0' && m_text[m_pos] <= '9'));
    }

    bool take(char c) {
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }

    void skip_space() {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' ||
                                         m_text[m_pos] == '\n' || m_text[m_pos] == '\r'))
            ++m_pos;
    }

    // Compares no further than the word: "trueX" passes here and fails in the caller, which finds
    // X where a comma or closing bracket must be.
    bool literal(std::string_view word) {
        if (m_text.substr(m_pos, word.size()) != word)
            return false;
        m_pos += word.size();
        return true;
    }

    // Checks one value and moves past it, keeping nothing. It recurses through container(), and
    // callers skip leading space first because this does not.
    bool value(int depth) {
        if (depth > max_depth || m_pos >= m_text.size())
            return false;
        switch (m_text[m_pos]) {
        case '"':
            return string(nullptr);
        case '{':
        case '[':
            return container(depth);
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        // Whatever starts no other kind of value is tried as a number, so a stray character fails
        // there.
        default: {
            double ignored = 0;
            return number(&ignored);
        }
        }
    }

    bool container(int depth) {
        // The opening character fixes the closing one, so [1} fails at the last take().
        const char close = m_text[m_pos] == '{' ? '}' : ']';
        const bool object = close == '}';
        ++m_pos;
        skip_space();
        // Only here may the bracket close without a value before it; after a comma the loop needs
        // another value, so [1,] fails.
        if (take(close))
            return true;
        for (;;) {
            skip_space();
            if (object) {
                if (!string(nullptr))
                    return false;
                skip_space();
                if (!take(':'))
                    return false;
                skip_space();
            }
            if (!value(depth + 1))
                return false;
            skip_space();
            if (take(','))
                continue;
            return take(close);
        }
    }

    // Scans by the JSON grammar first and converts afterwards, because from_chars() alone also
    // accepts forms JSON lacks, such as 01, 1. and inf.
    bool number(double* out) {
        const std::size_t start = m_pos;
        take('-');
        // A leading zero ends the integer part: for 01 the number read is 0, and the caller then
        // refuses the 1.
        if (take('0')) {
        } else if (m_pos < m_text.size() && m_text[m_pos] >= '1' && m_text[m_pos] <= '9') {
            while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9')
                ++m_pos;
        } else {
            return false;
        }
        if (take('.')) {
            if (!digits())
                return false;
        }
        if (take('e') || take('E')) {
            if (!take('+'))
                take('-');
            if (!digits())
                return false;
        }
        const auto* first = m_text.data() + start;
        const auto* last = m_text.data() + m_pos;
        auto [end, error] = std::from_chars(first, last, *out);
        // A value too large for a double, such as 1e999, fails here, and does so in skipped
        // members too, since value() also comes this way.
        return error == std::errc() && end == last && std::isfinite(*out);
    }

    bool digits() {
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9')
            ++m_pos;
        // At least one digit is required, so 1. and 1e+ fail.
        return m_pos > start;
    }

    static int hex(char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Moves past the four digits only on success. m_pos never exceeds the text's size, so the
    // subtraction cannot wrap.
    bool code_unit(std::uint32_t* out) {
        if (m_text.size() - m_pos < 4)
            return false;
        std::uint32_t unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hex(m_text[m_pos + i]);
            if (digit < 0)
                return false;
            unit = unit * 16 + static_cast<std::uint32_t>(digit);
        }
        m_pos += 4;
        *out = unit;
        return true;
    }

    // The length of the well-formed UTF-8 sequence starting at `at` (shortest form, no surrogates, at most
    // U+10FFFF), or 0.
    [[nodiscard]] std::size_t utf8_sequence(std::size_t at) const {
        const auto lead = static_cast<unsigned char>(m_text[at]);
        // Lead bytes 0xC0 and 0xC1 could only begin overlong forms, and those above 0xF4 only
        // values beyond U+10FFFF, so they get length 0, as do stray continuation bytes.
        const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                                   : lead >= 0xE0 && lead <= 0xEF ? 3
                                   : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                  : 0;
        if (length == 0 || m_text.size() - at < length)
            return 0;
        // The shift leaves the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. E2
        // 82 AC builds up as 0x2, 0x82, 0x20AC.
        std::uint32_t cp = lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(m_text[at + k]);
            if ((next & 0xC0) != 0x80)
                return 0;
            cp = (cp << 6) | (next & 0x3F);
        }
        // E0 80 80 has the right shape but decodes to 0, below 0x800, and is refused. Two-byte
        // forms need no test, as the lead range settled them.
        const bool shortest = length == 2 || (length == 3 && cp >= 0x800) || (length == 4 && cp >= 0x10000);
        const bool scalar = cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        return shortest && scalar ? length : 0;
    }

    // Reads a string; lone surrogates become U+FFFD so the result is always valid UTF-8.
    bool string(std::string* out) {
        // With a null `out` the same checks run and nothing is stored, so skipped strings are held
        // to the same rules. On failure `out` may hold partial text, which request() discards.
        if (!take('"'))
            return false;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos++];
            if (c == '"')
                return true;
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (static_cast<unsigned char>(c) >= 0x80) {
                // Text outside escapes must be UTF-8, as JSON is: the command is quoted back to the page.
                const std::size_t length = utf8_sequence(m_pos - 1);
                if (length == 0)
                    return false;
                if (out)
                    out->append(m_text.substr(m_pos - 1, length));
                // The lead byte is already consumed, so only the rest of the sequence is skipped.
                m_pos += length - 1;
                continue;
            }
            if (c != '\\') {
                if (out)
                    out->push_back(c);
                continue;
            }
            if (m_pos >= m_text.size())
                return false;
            const char escape = m_text[m_pos++];
            char plain = 0;
            switch (escape) {
            case '"':
                plain = '"';
                break;
            case '\\':
                plain = '\\';
                break;
            case '/':
                plain = '/';
                break;
            case 'b':
                plain = '\b';
                break;
            case 'f':
                plain = '\f';
                break;
            case 'n':
                plain = '\n';
                break;
            case 'r':
                plain = '\r';
                break;
            case 't':
                plain = '\t';
                break;
            case 'u': {
                std::uint32_t unit = 0;
                if (!code_unit(&unit))
                    return false;
                std::uint32_t cp = unit;
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    std::uint32_t low = 0;
                    const std::size_t save = m_pos;
                    if (m_text.substr(m_pos, 2) == "\\u" && (m_pos += 2, code_unit(&low)) && low >= 0xDC00 &&
                        low <= 0xDFFF) {
                        // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                        cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    } else {
                        m_pos = save;
                        cp = 0xFFFD;
                    }
                } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    cp = 0xFFFD;
                }
                if (out)
                    append_utf8(*out, cp);
                continue;
            }
            default:
                return false;
            }
            if (out)
                out->push_back(plain);
        }
        return false;
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

} // namespace

// The result owns its decoded command, so it does not depend on `json` afterwards. Empty text
// gives nothing.
std::optional<BridgeRequest> parse_bridge_request(std::string_view json) {
    return Reader(json).request();
}

std::string bridge_error_reply(double id, std::string_view text) {
    char number[32];
    // Seventeen significant digits tell doubles apart, so the reply names the same id the request
    // gave. The longest such text, with sign, point and exponent, is 24 characters and fits the
    // buffer. A parsed id is finite; an infinity or NaN would print as text that is not JSON.
    std::snprintf(number, sizeof number, "%.17g", id);
    std::string reply = "{\"id\":";
    reply += number;
    reply += ",\"error\":";
    append_json_string(reply, text);
    reply += '}';
    return reply;
}

} // namespace korvid::shell
