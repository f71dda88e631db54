/*
 * Turns test events into JSON lines and appends them to a log file. A Record builds its line in
 * memory as fields are chained on, and its destructor closes the object and writes it through the
 * handle that open_log sets up. That handle and the generation number are shared by the whole
 * process. Records destroyed before open_log succeeds are dropped silently.
 */
#include "record.h"

#include "base/json_string.h"

#include <cstdio>

namespace engine {

namespace {

HANDLE g_log = INVALID_HANDLE_VALUE;
int g_generation = 0;

} // namespace

std::string to_utf8(std::wstring_view text) {
    // The API fails on a length of zero, so empty text returns early. Otherwise the first call
    // measures and the second fills; with an explicit length no terminator is counted.
    if (text.empty()) {
        return {};
    }
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring to_wide(std::string_view text) {
    if (text.empty()) {
        return {};
    }
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size);
    return out;
}

std::string json_quote(std::string_view utf8) {
    return korvid::json_string(utf8);
}

std::string hresult_text(HRESULT hr) {
    char buf[16];
    // The cast makes a negative HRESULT print as its 32-bit pattern in eight digits.
    std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(hr));
    return buf;
}

std::string guid_text(const GUID& g) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                  g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

void open_log() {
    // A second call keeps the handle already open; after a failed open, a later call tries again.
    if (g_log != INVALID_HANDLE_VALUE) {
        return;
    }
    wchar_t path[MAX_PATH * 2];
    DWORD n = GetEnvironmentVariableW(L"KORVID_TEST_ENGINE_LOG", path, DWORD(std::size(path)));
    // Zero means unset or empty; a result of at least the buffer size means the path did not fit.
    if (n == 0 || n >= std::size(path)) {
        return;
    }
    // Append-only access puts each write at the end of the file, and the sharing flags let others
    // read or write it meanwhile.
    g_log = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
}

void set_generation(int generation) {
    g_generation = generation;
}

Record::Record(std::string_view event) : m_line("{\"event\":" + json_quote(event)) {}

// The generation is read here, not at construction. Record("x").num("n", 1) with generation 0
// writes {"event":"x","n":1,"generation":0} and a newline in one call.
Record::~Record() {
    m_line += ",\"generation\":" + std::to_string(g_generation) + "}\n";
    if (g_log != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(g_log, m_line.data(), DWORD(m_line.size()), &written, nullptr);
    }
}

// The comma is unconditional because the constructor has already written the event field.
Record& Record::key(std::string_view key) {
    m_line += ',';
    m_line += json_quote(key);
    m_line += ':';
    return *this;
}

Record& Record::str(std::string_view k, std::string_view utf8) {
    key(k).m_line += json_quote(utf8);
    return *this;
}

Record& Record::wstr(std::string_view k, const wchar_t* text) {
    if (text == nullptr) {
        return null(k);
    }
    return str(k, to_utf8(text));
}

Record& Record::num(std::string_view k, std::int64_t value) {
    key(k).m_line += std::to_string(value);
    return *this;
}

Record& Record::flag(std::string_view k, bool value) {
    key(k).m_line += value ? "true" : "false";
    return *this;
}

Record& Record::null(std::string_view k) {
    key(k).m_line += "null";
    return *this;
}

Record& Record::hr(std::string_view k, HRESULT value) {
    return str(k, hresult_text(value));
}

// The text goes in unescaped, so the caller must pass one complete JSON value without line breaks.
Record& Record::raw(std::string_view k, std::string_view json) {
    key(k).m_line += json;
    return *this;
}

} // namespace engine
