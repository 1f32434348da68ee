/*
 * Parses JSON text into nlohmann values, writes them back, and words the errors. A parse first
 * scans the raw text with checkDepth and only then runs nlohmann's parser; the try forms wrap the
 * same path and turn an exception into nullopt. The streamed form feeds the parser's events to
 * StreamingSax, which splits them between a builder for the returned value and one for the current
 * array element. An error raised while reading a value starts with an empty path, and the
 * enclosing levels add their key or index as it travels outwards.
 */
#include "base/Json.h"

#include "base/JsonStreaming.h"

namespace orvan {

JsonError::JsonError(Kind kind, std::string path, std::string detail)
    : kind_(kind), path_(std::move(path)), detail_(std::move(detail)) {
    // Comes last because the text is composed from the three members initialized above.
    describe();
}

void JsonError::describe() {
    // An empty path drops the whole clause: "wrong type: expected string" at the top level, but
    // "wrong type for "x": expected string" under key x.
    const std::string where = path_.empty() ? std::string() : " for \"" + path_ + "\"";
    switch (kind_) {
        case Kind::malformed:
        // Here the detail is already a full message and the path is not added to it; for
        // invalidValue a caller finds the place through path().
        case Kind::invalidValue: setDescription(detail_); break;
        case Kind::missingKey: setDescription("missing key \"" + path_ + "\""); break;
        case Kind::wrongType: setDescription("wrong type" + where + ": expected " + detail_); break;
        case Kind::outOfRange: setDescription("value out of range" + where + ": expected " + detail_); break;
    }
}

JsonError JsonError::malformed(std::string message) { return JsonError(Kind::malformed, "", std::move(message)); }
JsonError JsonError::missingKey(std::string path) { return JsonError(Kind::missingKey, std::move(path), ""); }
JsonError JsonError::wrongType(std::string path, std::string expected) {
    return JsonError(Kind::wrongType, std::move(path), std::move(expected));
}
JsonError JsonError::outOfRange(std::string path, std::string expected) {
    return JsonError(Kind::outOfRange, std::move(path), std::move(expected));
}
JsonError JsonError::invalidValue(std::string path, std::string message) {
    return JsonError(Kind::invalidValue, std::move(path), std::move(message));
}

// Paths grow from the inside out. A failure at name becomes "name", then "[2].name" with index 2,
// then "items[2].name" with key items; no dot goes before a bracket. The constructor words the
// description anew, so it shows the longer path.
JsonError JsonError::prefixedWithKey(std::string_view key) const {
    std::string path(key);
    if (!path_.empty()) {
        if (path_.front() != '[') path += '.';
        path += path_;
    }
    return JsonError(kind_, std::move(path), detail_);
}

JsonError JsonError::prefixedWithIndex(std::size_t index) const {
    std::string path = "[" + std::to_string(index) + "]";
    if (!path_.empty()) {
        if (path_.front() != '[') path += '.';
        path += path_;
    }
    return JsonError(kind_, std::move(path), detail_);
}

namespace {

// nlohmann's parser keeps its own stack, but copying, comparing and writing a value recurse: refuse
// texts that nest deeper than kMaxJsonDepth before parsing them. Also refuses a NUL byte anywhere: JSON has
// none (not even inside a string), and nlohmann's reader takes one for the end of the text, so that
// "{}\0anything" would read as {}.
void checkDepth(std::string_view text) {
    // Counts brackets only, without matching their kinds; whether they pair up is left to the
    // parser.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\0') throw JsonError::malformed("malformed JSON: a NUL byte at byte " + std::to_string(i));
        if (inString) {
            // The byte after a backslash is passed over unread, so an escaped quote does not end
            // the string and the second of two backslashes does not start another escape.
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        switch (c) {
            case '"': inString = true; break;
            case '[':
            case '{':
                // Level 512 is still accepted; the opening bracket of level 513 throws.
                if (++depth > kMaxJsonDepth)
                    throw JsonError::malformed("malformed JSON: nested deeper than " + std::to_string(kMaxJsonDepth) +
                                               " levels at byte " + std::to_string(i));
                break;
            case ']':
            case '}': --depth; break;
            default: break;
        }
    }
}

template <class Value>
Value parse(std::string_view text) {
    checkDepth(text);
    try {
        return Value::parse(text.begin(), text.end());
    } catch (const nlohmann::json::parse_error& e) {
        // The parser's own message quotes the text it read; keep only the position.
        throw JsonError::malformed("malformed JSON at byte " + std::to_string(e.byte));
    } catch (const nlohmann::json::exception&) {
        // Takes in what is not a syntax error to nlohmann, such as a number like 1e999 that
        // overflows a double.
        throw JsonError::malformed("malformed JSON");
    }
}

// Catches everything, running out of memory included, because an exception leaving a noexcept
// function would end the process.
template <class Value>
std::optional<Value> tryParse(std::string_view text) noexcept {
    try {
        return parse<Value>(text);
    } catch (...) {
        return std::nullopt;
    }
}

// nlohmann's DOM builder for everything but the streamed member's elements, which each get a builder of their
// own and are handed over as soon as they are complete.
class StreamingSax {
public:
    using json = nlohmann::json;
    using Dom = nlohmann::detail::json_sax_dom_parser<json>;

    // Keeps references to both arguments, which must outlive the parse. The true flag makes the
    // builder throw on errors.
    StreamingSax(json& root, StreamedMember& member) : top_(root, true), member_(member) {}

    bool null() {
        return scalar(nullptr, [](Dom& d) { return d.null(); });
    }
    bool boolean(bool v) {
        return scalar(v, [v](Dom& d) { return d.boolean(v); });
    }
    bool number_integer(json::number_integer_t v) {
        return scalar(v, [v](Dom& d) { return d.number_integer(v); });
    }
    bool number_unsigned(json::number_unsigned_t v) {
        return scalar(v, [v](Dom& d) { return d.number_unsigned(v); });
    }
    bool number_float(json::number_float_t v, const json::string_t& s) {
        return scalar(v, [v, &s](Dom& d) { return d.number_float(v, s); });
    }
    bool string(json::string_t& v) {
        // Moves the parser's buffer into the element, where going through scalar would copy the
        // text.
        if (atElement()) return hand(json(std::move(v)));
        return scalarTo([&v](Dom& d) { return d.string(v); });
    }
    bool binary(json::binary_t& v) {
        if (atElement()) return hand(json(json::binary_t(std::move(v))));
        return scalarTo([&v](Dom& d) { return d.binary(v); });
    }
    bool start_object(std::size_t n) {
        return open([n](Dom& d) { return d.start_object(n); });
    }
    bool start_array(std::size_t n) {
        // pendingKey_ is still set only if the streamed key came just before, so this array is its
        // value. top_ has been given the key but is told nothing of the array, and depth_ stays as
        // it was; end_array swallows the matching end.
        if (pendingKey_) {
            pendingKey_ = false;
            streaming_ = true;
            member_.streamed = true;
            // A repeated key can open a second array, whose elements count from 0 again.
            index_ = 0;
            if (member_.begin) member_.begin();
            return true;
        }
        return open([n](Dom& d) { return d.start_array(n); });
    }
    bool end_object() {
        return close([](Dom& d) { return d.end_object(); });
    }
    bool end_array() {
        // With no element open, this bracket closes the streamed array itself; one that closes an
        // array inside an element goes to close.
        if (streaming_ && elementDepth_ == 0) {
            streaming_ = false;
            return true;
        }
        return close([](Dom& d) { return d.end_array(); });
    }
    bool key(json::string_t& k) {
        // Keys inside an element belong to its own builder, even one spelled like the streamed
        // key.
        if (elementDepth_ > 0) return element_->key(k);
        // Depth 1 is directly inside the top-level object: in {"a":{"rows":[]}} the key rows
        // arrives at depth 2 and is built as usual.
        if (depth_ == 1 && k == member_.key) {
            pendingKey_ = true;
            member_.streamed = false;  // until its value shows an array
        }
        return top_.key(k);
    }
    // Both branches throw, so the parser never carries on after an error. Ids from 100 to 199 are
    // nlohmann's syntax errors, for which the position means something.
    template <class Exception>
    bool parse_error(std::size_t position, const std::string&, const Exception& e) {
        // As parseJson words it: the parser's own message quotes the text it read; keep only the position.
        if (e.id >= 100 && e.id < 200) throw JsonError::malformed("malformed JSON at byte " + std::to_string(position));
        throw JsonError::malformed("malformed JSON");
    }

private:
    // True between elements of the streamed array, when the next value to begin is a whole new
    // element.
    bool atElement() const { return streaming_ && elementDepth_ == 0; }
    bool hand(json&& value) {
        // The value is handed on and not kept, and returning true tells the parser to continue.
        member_.element(index_++, std::move(value));
        return true;
    }
    template <class Value, class Forward>
    bool scalar(Value v, Forward forward) {
        if (atElement()) return hand(json(v));
        return scalarTo(forward);
    }
    template <class Forward>
    bool scalarTo(Forward forward) {
        if (elementDepth_ > 0) return forward(*element_);
        // The streamed key turned out to hold a scalar. Were the flag left set,
        // {"rows":1,"other":[2]} would stream the array of other.
        pendingKey_ = false;
        return forward(top_);
    }
    template <class Forward>
    bool open(Forward forward) {
        if (atElement()) {
            // Each element that is an object or array starts from a fresh value and a fresh
            // builder, which writes into value_ by reference.
            value_ = json();
            element_.emplace(value_, true);
        }
        if (element_) {
            ++elementDepth_;
            return forward(*element_);
        }
        pendingKey_ = false;
        ++depth_;
        return forward(top_);
    }
    template <class Forward>
    bool close(Forward forward) {
        if (elementDepth_ > 0) {
            const bool ok = forward(*element_);
            // The element is complete when its outermost bracket closes. For {"a":[1]} the depth
            // goes 1, 2, 1, 0, and the value is handed over at 0. The builder goes first, as it
            // refers to the value about to be moved away.
            if (--elementDepth_ == 0) {
                element_.reset();
                return ok && hand(std::move(value_));
            }
            return ok;
        }
        --depth_;
        return forward(top_);
    }

    Dom top_;
    StreamedMember& member_;
    // Containers open in top_; the streamed array and what lies inside it are not counted.
    std::size_t depth_ = 0;
    // Set from the streamed key until its value begins.
    bool pendingKey_ = false;
    bool streaming_ = false;
    std::size_t index_ = 0;
    // Engaged only while an element that is an object or array is being built.
    std::optional<Dom> element_;
    json value_;
    std::size_t elementDepth_ = 0;
};

// Copies nothing: the view is good only as long as the bytes are.
std::string_view view(const Bytes& data) {
    return std::string_view(reinterpret_cast<const char*>(data.data()), data.size());
}

}  // namespace

nlohmann::json parseJson(std::string_view text) { return parse<nlohmann::json>(text); }
nlohmann::json parseJson(const Bytes& data) { return parse<nlohmann::json>(view(data)); }

nlohmann::json parseJson(std::string_view text, StreamedMember& member) {
    checkDepth(text);
    // Clears what an earlier parse with the same object may have left, since the text may lack the
    // key altogether.
    member.streamed = false;
    nlohmann::json root;
    StreamingSax sax(root, member);
    try {
        // The returned bool can be ignored because StreamingSax reports errors by throwing.
        nlohmann::json::sax_parse(text.begin(), text.end(), &sax);
    } catch (const nlohmann::json::exception&) {
        throw JsonError::malformed("malformed JSON");
    }
    return root;
}

nlohmann::json parseJson(const Bytes& data, StreamedMember& member) { return parseJson(view(data), member); }

std::optional<nlohmann::json> tryParseJson(std::string_view text) noexcept { return tryParse<nlohmann::json>(text); }

std::optional<nlohmann::json> tryParseJson(const Bytes& data) noexcept { return tryParseJson(view(data)); }

nlohmann::ordered_json parseOrderedJson(std::string_view text) { return parse<nlohmann::ordered_json>(text); }

std::optional<nlohmann::ordered_json> tryParseOrderedJson(std::string_view text) noexcept {
    return tryParse<nlohmann::ordered_json>(text);
}

std::string writeJson(const nlohmann::json& value) {
    // With nlohmann's default strict handler, dump would throw on invalid UTF-8 instead of
    // replacing it.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string writeJsonPretty(const nlohmann::json& value) {
    return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace json_detail {

std::chrono::system_clock::time_point Reader<std::chrono::system_clock::time_point>::read(const nlohmann::json& value) {
    // The path is left empty for the callers that know the key or index to fill in.
    if (!value.is_string()) throw JsonError::wrongType("", "string");
    const auto& text = value.get_ref<const std::string&>();
    if (auto time = tryParseRFC3339(text)) return *time;
    throw JsonError::invalidValue("", TimeParseError(text).description());
}

const nlohmann::json* findMember(const nlohmann::json& obj, std::string_view key) {
    requireJsonObject(obj);
    const auto it = obj.find(key);
    // Points into obj, so it is valid only while obj keeps that member. A member holding null
    // gives a non-null pointer, which keeps it apart from an absent one.
    return it == obj.end() ? nullptr : &*it;
}

}  // namespace json_detail

}  // namespace orvan

namespace nlohmann {

void adl_serializer<std::chrono::system_clock::time_point>::to_json(
    json& j, const std::chrono::system_clock::time_point& value) {
    j = orvan::formatRFC3339(value, 3);
}

void adl_serializer<std::chrono::system_clock::time_point>::from_json(const json& j,
                                                                      std::chrono::system_clock::time_point& value) {
    // Goes through the strict reader so that get<>() and jsonRequire accept the same texts.
    value = orvan::jsonDecode<std::chrono::system_clock::time_point>(j);
}

}  // namespace nlohmann
