/*
 * Implements a JSON value as a variant whose texts, arrays and objects sit behind shared pointers,
 * so copying is cheap. Parsing lets the nlohmann SAX parser drive JSONBuilder, which keeps a stack
 * of open containers and hands each finished value to its parent. Object::put is the path by which
 * new members enter an object, and it keeps the key index in step with the member list. Changes
 * through set and append first detach shared storage, and writing walks the value recursively into
 * one output string.
 */
#include "folders/native/JSON.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "base/Encoding.h"
#include "base/Json.h"

namespace orvan {

// Members in insertion order; larger objects also keep an index from key to position.
struct JSON::Object {
    // Below nine members a key is found by scanning the list, and no index is kept.
    static constexpr std::size_t kIndexFrom = 9;

    std::vector<Member> members;
    std::unordered_map<std::string_view, std::size_t> index;  // keys point into `members`; empty when small

    Object() = default;
    // The index is rebuilt and not copied, because its keys are views into the member strings of
    // the object that owns it. Copied views would point into the other object's storage.
    Object(const Object& other) : members(other.members) { reindex(); }
    Object& operator=(const Object&) = delete;

    // Also the way to repair the index after the members have moved in memory. For a small object
    // it leaves the index empty, which find() takes as the sign to scan.
    void reindex() {
        index.clear();
        if (members.size() < kIndexFrom) return;
        index.reserve(members.size());
        for (std::size_t i = 0; i < members.size(); ++i) index[members[i].first] = i;
    }

    // Returns a position and not a pointer, so the result stays meaningful when the vector
    // reallocates.
    std::optional<std::size_t> find(std::string_view key) const {
        if (!index.empty()) {
            auto it = index.find(key);
            if (it == index.end()) return std::nullopt;
            return it->second;
        }
        for (std::size_t i = 0; i < members.size(); ++i)
            if (members[i].first == key) return i;
        return std::nullopt;
    }

    // A known key keeps its place and gets the new value: putting a, b and then a again leaves the
    // order a, b. The index needs no update then, since neither key nor position changes.
    void put(std::string key, JSON value) {
        if (auto at = find(key)) {
            members[*at].second = std::move(value);
            return;
        }
        // True just when the ninth member is about to be added, the moment the index is first
        // built.
        const bool grows = members.size() + 1 == kIndexFrom;
        // The index holds views into the keys: a reallocation moves them, so rebuild when the storage moves.
        const bool moves = members.size() == members.capacity();
        members.emplace_back(std::move(key), std::move(value));
        if (grows || (moves && !index.empty())) {
            reindex();
        } else if (!index.empty()) {
            // No reallocation took place, so the existing views still hold and one new entry is
            // enough.
            index[members.back().first] = members.size() - 1;
        }
    }
};

namespace {

// From this size on, doubles can no longer tell every whole number from its neighbour, so a whole
// value may already be the result of rounding.
constexpr double kTwoTo53 = 9007199254740992.0;

// A float that is whole and below 2^53 in magnitude becomes `int`.
JSON fromFloat(double value) {
    // The range test comes before the cast, which would be undefined for a value outside the
    // 64-bit range. So 1e3 becomes the integer 1000 and -0.0 becomes 0, while 1.5 and
    // 9007199254740992.0 stay doubles.
    if (std::isfinite(value) && std::fabs(value) < kTwoTo53 && std::trunc(value) == value)
        return JSON(static_cast<std::int64_t>(value));
    return JSON::floating(value);
}

}  // namespace

// Builds values straight from the parser's events, in one pass over the text.
struct JSONBuilder : nlohmann::json_sax<nlohmann::json> {
    // A container whose closing bracket has not been read yet.
    struct Open {
        JSON value;
        std::string key;  // the pending key inside an object
    };
    // Outermost container first; its size is the current nesting depth.
    std::vector<Open> stack;
    JSON root;
    // Set once a complete top-level value has reached `root`. Without it, a null root could not be
    // told from no value at all.
    bool done = false;

    // Attaches a finished value to the innermost open container, or makes it the root when none is
    // open. It changes the storage directly, without the detaching that set() and append() do,
    // because a container under construction has no other owner.
    void add(JSON value) {
        if (stack.empty()) {
            root = std::move(value);
            done = true;
            return;
        }
        Open& top = stack.back();
        // For an object the pending key is used up here. A repeated key goes through put(), so the
        // later value wins.
        if (auto* object = std::get_if<std::shared_ptr<JSON::Object>>(&top.value.value_)) {
            (*object)->put(std::move(top.key), std::move(value));
        } else {
            std::get<std::shared_ptr<JSON::Array>>(top.value.value_)->push_back(std::move(value));
        }
    }

    bool null() override {
        add(JSON());
        return true;
    }
    bool boolean(bool v) override {
        add(JSON(v));
        return true;
    }
    bool number_integer(number_integer_t v) override {
        add(JSON(static_cast<std::int64_t>(v)));
        return true;
    }
    // The parser reports whole numbers without a minus sign through this event. Up to
    // 9223372036854775807 they stay integers; 9223372036854775808 no longer fits and becomes a
    // double.
    bool number_unsigned(number_unsigned_t v) override {
        if (v <= static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())) {
            add(JSON(static_cast<std::int64_t>(v)));
        } else {
            add(JSON::floating(static_cast<double>(v)));
        }
        return true;
    }
    bool number_float(number_float_t v, const string_t&) override {
        add(fromFloat(v));
        return true;
    }
    bool string(string_t& v) override {
        // A copy of exactly the text's size: moving it out would leave the parser's buffer to grow again from
        // nothing for the next text, copying a long text over and over.
        add(JSON(std::string(v)));
        return true;
    }
    bool binary(binary_t&) override { return false; }
    // The same depth limit as the general reader (base/Json.h): copying, comparing, writing and releasing a
    // value follow it level by level.
    bool start_object(std::size_t) override {
        // Tested before the push, so exactly kMaxJsonDepth containers may be open at once and one
        // more stops the parse. start_array applies the same limit.
        if (stack.size() >= static_cast<std::size_t>(kMaxJsonDepth)) return false;
        stack.push_back({JSON::object(), {}});
        return true;
    }
    bool key(string_t& v) override {
        // The key waits in the open object until its value is complete, however deeply that value
        // is nested.
        stack.back().key = std::move(v);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override {
        if (stack.size() >= static_cast<std::size_t>(kMaxJsonDepth)) return false;
        stack.push_back({JSON::array(), {}});
        return true;
    }
    bool end_array() override { return close(); }
    // Returning false ends the parse without an exception; parse() turns it into Invalid.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    // The container is taken off the stack before add() runs, so that add() sees the parent on
    // top, or an empty stack for the root.
    bool close() {
        JSON value = std::move(stack.back().value);
        stack.pop_back();
        add(std::move(value));
        return true;
    }
};

// The shared pointer is filled at construction, and the readers dereference it unchecked. A value
// that has been moved from should therefore only be assigned to or destroyed.
JSON::JSON(std::string value) : value_(std::make_shared<std::string>(std::move(value))) {}

JSON::JSON(Array elements) : value_(std::make_shared<Array>(std::move(elements))) {}

JSON JSON::floating(double value) noexcept {
    JSON json;
    json.value_ = value;
    return json;
}

JSON JSON::array(std::initializer_list<JSON> elements) { return JSON(Array(elements)); }

JSON JSON::object(std::initializer_list<Member> members) { return object(std::vector<Member>(members)); }

// Going through put() merges repeated keys: a=1, b=2, a=3 gives a=3, b=2. The reserve covers the
// longest possible result, so the members do not move while they are added.
JSON JSON::object(std::vector<Member> members) {
    auto object = std::make_shared<Object>();
    object->members.reserve(members.size());
    for (auto& [key, value] : members) object->put(std::move(key), std::move(value));
    JSON json;
    json.value_ = std::move(object);
    return json;
}

JSON JSON::parse(std::string_view text) {
    JSONBuilder builder;
    bool ok = false;
    try {
        // The last two arguments demand that the text ends after the value and that comments are
        // rejected.
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, true,
                                       false);
    } catch (const nlohmann::json::exception&) {
        ok = false;
    }
    // A half-built value is never returned: on failure it goes away with the builder.
    if (!ok || !builder.done) throw Invalid();
    return std::move(builder.root);
}

JSON JSON::parse(const Bytes& bytes) {
    return parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Recursive, one call level per level of nesting. Floats are folded as in parse(), so a whole
// float below 2^53 arrives as an integer.
JSON JSON::from(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::boolean: return JSON(value.get<bool>());
        case nlohmann::json::value_t::number_integer: return JSON(value.get<std::int64_t>());
        case nlohmann::json::value_t::number_unsigned: {
            auto v = value.get<std::uint64_t>();
            // The same limit as in the builder's unsigned event, so a number reads alike by either
            // route.
            if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return JSON(static_cast<std::int64_t>(v));
            return floating(static_cast<double>(v));
        }
        case nlohmann::json::value_t::number_float: return fromFloat(value.get<double>());
        case nlohmann::json::value_t::string: return JSON(value.get<std::string>());
        case nlohmann::json::value_t::array: {
            Array elements;
            elements.reserve(value.size());
            for (const auto& element : value) elements.push_back(from(element));
            return JSON(std::move(elements));
        }
        case nlohmann::json::value_t::object: {
            // nlohmann::json keeps its members sorted by key, so that order becomes the insertion
            // order here.
            std::vector<Member> members;
            members.reserve(value.size());
            for (const auto& [key, member] : value.items()) members.emplace_back(key, from(member));
            return object(std::move(members));
        }
        default: return JSON();
    }
}

// Copies everything into a separate tree that shares no storage with this value. Insertion order
// is lost, as the target sorts its members by key.
nlohmann::json JSON::foundation() const {
    switch (kind()) {
        case Kind::boolean: return std::get<bool>(value_);
        case Kind::integer: return std::get<std::int64_t>(value_);
        case Kind::floating: return std::get<double>(value_);
        case Kind::string: return *std::get<std::shared_ptr<std::string>>(value_);
        case Kind::array: {
            nlohmann::json out = nlohmann::json::array();
            for (const auto& element : *arrayRef()) out.push_back(element.foundation());
            return out;
        }
        case Kind::object: {
            nlohmann::json out = nlohmann::json::object();
            for (const auto& [key, member] : *objectRef()) out[key] = member.foundation();
            return out;
        }
        case Kind::null: break;
    }
    return nullptr;
}

// The case numbers are the positions of the alternatives in `Value`, so a change to the order
// there must be made here too. Position 0, null, falls to the default.
JSON::Kind JSON::kind() const noexcept {
    switch (value_.index()) {
        case 1: return Kind::boolean;
        case 2: return Kind::integer;
        case 3: return Kind::floating;
        case 4: return Kind::string;
        case 5: return Kind::array;
        case 6: return Kind::object;
        default: return Kind::null;
    }
}

std::optional<std::string> JSON::string() const {
    if (const std::string* text = stringRef()) return *text;
    return std::nullopt;
}

const std::string* JSON::stringRef() const noexcept {
    if (auto* p = std::get_if<std::shared_ptr<std::string>>(&value_)) return p->get();
    return nullptr;
}

const JSON::Array* JSON::arrayRef() const noexcept {
    if (auto* p = std::get_if<std::shared_ptr<Array>>(&value_)) return p->get();
    return nullptr;
}

const std::vector<JSON::Member>* JSON::objectRef() const noexcept {
    // Points at the members inside the shared Object, so a set() on this value can make the
    // pointer stale by detaching or by growing the list.
    if (auto* p = std::get_if<std::shared_ptr<Object>>(&value_)) return &(*p)->members;
    return nullptr;
}

std::optional<bool> JSON::boolean() const noexcept {
    if (auto* p = std::get_if<bool>(&value_)) return *p;
    return std::nullopt;
}

// The upper bound is exclusive since 2^63 itself does not fit: floating(2.0) gives 2, while
// floating(2.5) and floating(9223372036854775808.0) give nothing.
std::optional<std::int64_t> JSON::integer() const noexcept {
    if (auto* p = std::get_if<std::int64_t>(&value_)) return *p;
    if (auto* p = std::get_if<double>(&value_)) {
        // [-2^63, 2^63): both bounds are exact doubles.
        if (std::isfinite(*p) && std::trunc(*p) == *p && *p >= -9223372036854775808.0 && *p < 9223372036854775808.0)
            return static_cast<std::int64_t>(*p);
    }
    return std::nullopt;
}

// An integer beyond 2^53 may be rounded: 9007199254740993 comes back as 9007199254740992.
std::optional<double> JSON::number() const noexcept {
    if (auto* p = std::get_if<double>(&value_)) return *p;
    if (auto* p = std::get_if<std::int64_t>(&value_)) return static_cast<double>(*p);
    return std::nullopt;
}

bool JSON::has(std::string_view key) const {
    auto* p = std::get_if<std::shared_ptr<Object>>(&value_);
    return p && (*p)->find(key).has_value();
}

// Returns a copy, which for a text or a container shares storage with the member. Changing the
// result therefore leaves this object as it was.
JSON JSON::operator[](std::string_view key) const {
    if (auto* p = std::get_if<std::shared_ptr<Object>>(&value_)) {
        if (auto at = (*p)->find(key)) return (*p)->members[*at].second;
    }
    return JSON();
}

JSON JSON::operator[](std::int64_t index) const {
    if (const Array* elements = arrayRef()) {
        // The sign is tested first, because a negative index cast to unsigned would turn into a
        // huge number.
        if (index >= 0 && static_cast<std::uint64_t>(index) < elements->size())
            return (*elements)[static_cast<std::size_t>(index)];
    }
    return JSON();
}

// Every change to an object has to pass through here. When another copy shares the storage, this
// value gets its own Object first, so the other copy does not see the change. The clone goes one
// level deep: nested values stay shared until they are changed themselves.
JSON::Object* JSON::mutableObject() {
    auto* p = std::get_if<std::shared_ptr<Object>>(&value_);
    if (!p) return nullptr;
    if (p->use_count() > 1) *p = std::make_shared<Object>(**p);
    return p->get();
}

// The same detaching for arrays. The pointer is meant for immediate use, since a copy made later
// would share the storage again.
JSON::Array* JSON::mutableArray() {
    auto* p = std::get_if<std::shared_ptr<Array>>(&value_);
    if (!p) return nullptr;
    if (p->use_count() > 1) *p = std::make_shared<Array>(**p);
    return p->get();
}

void JSON::set(std::string_view key, JSON value) {
    // Called on another kind, the value is dropped without an error.
    if (Object* object = mutableObject()) object->put(std::string(key), std::move(value));
}

void JSON::append(JSON value) {
    if (Array* elements = mutableArray()) elements->push_back(std::move(value));
}

std::size_t JSON::size() const noexcept {
    if (const Array* elements = arrayRef()) return elements->size();
    if (const auto* members = objectRef()) return members->size();
    return 0;
}

namespace {

// Copies runs of plain bytes in one go and breaks off only at a byte that needs escaping. For a"b
// it appends a, then the escaped quote, and the final append adds b.
void writeString(std::string& out, const std::string& text) {
    out.push_back('"');
    std::size_t plain = 0;  // start of the run of bytes copied as they are
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, so that the bytes of multi-byte UTF-8 characters, 0x80 and above, count as
        // plain and not as control characters.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text, plain, i - plain);
        plain = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default: out += "\\u00"; appendHexByte(out, c);
        }
    }
    out.append(text, plain, std::string::npos);
    out.push_back('"');
}

void writeDouble(std::string& out, double value) {
    if (!std::isfinite(value)) throw Error("a number that is not finite has no JSON form");
    char buffer[32];
    // Gives the shortest digits that lead back to the same double, independent of the locale. That
    // form is at most 24 characters long, so the buffer cannot run short.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string_view written(buffer, static_cast<std::size_t>(end - buffer));
    out.append(written);
    // A whole double must read back as a double, not as an integer literal.
    if (written.find_first_of(".eE") == std::string_view::npos) out += ".0";
}

}  // namespace

// Appends as it goes, so when a nested double is not finite and throws, `out` keeps what was
// written before it.
void JSON::write(std::string& out, bool sortedKeys) const {
    switch (kind()) {
        case Kind::null: out += "null"; return;
        case Kind::boolean: out += std::get<bool>(value_) ? "true" : "false"; return;
        case Kind::integer: {
            // Room for the longest 64-bit integer, which takes 20 characters with its sign.
            char buffer[24];
            auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, std::get<std::int64_t>(value_));
            out.append(buffer, end);
            return;
        }
        case Kind::floating: writeDouble(out, std::get<double>(value_)); return;
        case Kind::string: writeString(out, *stringRef()); return;
        case Kind::array: {
            out.push_back('[');
            bool first = true;
            for (const auto& element : *arrayRef()) {
                if (!first) out.push_back(',');
                first = false;
                element.write(out, sortedKeys);
            }
            out.push_back(']');
            return;
        }
        case Kind::object: {
            const auto& members = *objectRef();
            // Sorting rearranges pointers and not the members, so a const value can be written in
            // key order while its stored order stays put.
            std::vector<const Member*> order;
            order.reserve(members.size());
            for (const auto& member : members) order.push_back(&member);
            if (sortedKeys)
                std::sort(order.begin(), order.end(),
                          [](const Member* a, const Member* b) { return a->first < b->first; });
            out.push_back('{');
            bool first = true;
            for (const Member* member : order) {
                if (!first) out.push_back(',');
                first = false;
                writeString(out, member->first);
                out.push_back(':');
                member->second.write(out, sortedKeys);
            }
            out.push_back('}');
            return;
        }
    }
}

std::string JSON::text(bool sortedKeys) const {
    std::string out;
    // Sorting applies to an object at the top only; a top-level fragment keeps insertion order throughout.
    write(out, sortedKeys && isObject());
    return out;
}

Bytes JSON::data(bool sortedKeys) const { return toBytes(text(sortedKeys)); }

// Kinds must match first, so JSON(2) and floating(2.0) differ although both read as the integer 2.
bool JSON::operator==(const JSON& other) const {
    if (kind() != other.kind()) return false;
    switch (kind()) {
        case Kind::null: return true;
        case Kind::boolean: return std::get<bool>(value_) == std::get<bool>(other.value_);
        case Kind::integer: return std::get<std::int64_t>(value_) == std::get<std::int64_t>(other.value_);
        case Kind::floating: return std::get<double>(value_) == std::get<double>(other.value_);
        case Kind::string: return *stringRef() == *other.stringRef();
        // Shared storage is equal without a look at the elements, which makes comparing a copy
        // with its source cheap.
        case Kind::array: return arrayRef() == other.arrayRef() || *arrayRef() == *other.arrayRef();
        case Kind::object: {
            const auto& a = std::get<std::shared_ptr<Object>>(value_);
            const auto& b = std::get<std::shared_ptr<Object>>(other.value_);
            if (a == b) return true;
            if (a->members.size() != b->members.size()) return false;
            // Order does not matter: each key is looked up in the other object. As keys are unique
            // and the sizes agree, finding every member of one in the other is enough, with no
            // check the other way round.
            for (const auto& [key, value] : a->members) {
                auto at = b->find(key);
                if (!at || !(b->members[*at].second == value)) return false;
            }
            return true;
        }
    }
    return false;
}

}  // namespace orvan
