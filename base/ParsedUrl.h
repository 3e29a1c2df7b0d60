#pragma once
// The runtime's URL record: a private copy of the URL text split into scheme, host, path,
// query and fragment, with "." and ".." path segments folded away. The resolver, the file
// system and the storage code use it to normalise document and resource URLs.

#include <string>
#include <string_view>

namespace tolvan {

class ParsedUrl {
public:
    // Each part is null when absent. The path carries no leading "/".
    const char* scheme() const { return part(scheme_); }
    const char* host() const { return part(host_); }
    const char* path() const { return part(path_); }
    const char* query() const { return part(query_); }
    const char* fragment() const { return part(fragment_); }
    bool valid() const { return scheme_ >= 0; }

private:
    friend ParsedUrl clearUrl();
    friend void setUrl(ParsedUrl& record, std::string_view text);

    const char* part(int offset) const { return offset < 0 ? nullptr : text_.c_str() + offset; }
    void split();

    // Separators in the text are replaced by NULs; parts are offsets into it.
    std::string text_;
    int scheme_ = -1;
    int host_ = -1;
    int path_ = -1;
    int query_ = -1;
    int fragment_ = -1;
};

ParsedUrl clearUrl();
ParsedUrl parseUrl(std::string_view text);
void setUrl(ParsedUrl& record, std::string_view text);
ParsedUrl resolveUrl(std::string_view base, std::string_view reference);
// scheme "://" host "/" path "?" query; the fragment is never written. An invalid record gives "/".
std::string urlToString(const ParsedUrl& record);
// The URL up to its query or fragment, for log lines: queries carry tokens and user ids.
std::string urlForLog(std::string_view url);
// The URL as browsers read it (WHATWG URL, "special" schemes): in an http, https, ws or wss URL
// each "\" before the query or fragment is "/", so "http://a\@b/" names the host "a", not "b".
// Any other URL comes back as it is.
std::string backslashesAsSlashes(std::string_view url);

} // namespace tolvan
