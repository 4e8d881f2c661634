/*
 * Reads and writes JSON text with a bound on nesting. parseJson checks the UTF-8 of the whole
 * text, then its bracket depth, and then lets the library's SAX parser drive LinearBuilder. The
 * builder keeps one frame per open container: a finished value goes into the frame on top, or
 * becomes the root when none is open. Text refused at any of these stages ends in a
 * FormatException with the caller's message.
 */
#include "platform/core/json.h"
#include "platform/core/json_depth.h"

#include "platform/core/codecs.h"
#include "platform/core/errors.h"

#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform {

QString fromStd(const std::string &text)
{
    return decodeUtf8(QByteArrayView(text.data(), qsizetype(text.size())));
}

// The strict handler makes dump throw the library's own exception on a string that is not UTF-8,
// instead of replacing or dropping bytes.
QByteArray jsonBytes(const Json &value)
{
    const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    return QByteArray(text.data(), qsizetype(text.size()));
}

namespace {

// Builds the document bottom-up: a container's members are gathered in
// vectors that move what they hold when they grow, and the container is made
// once they are all known. The library's own builder inserts into the ordered
// object as it goes, and that object's vector copies its members, whole
// subtrees included, each time it grows: quadratic in time and recursive per
// level. Keys keep their order; of a repeated key the last value counts, at
// the first one's place, as with the library's own builder.
class LinearBuilder {
public:
    using string_t = Json::string_t;
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using binary_t = Json::binary_t;

    explicit LinearBuilder(int depthLimit) : m_depthLimit(depthLimit) {}

    bool null() { return add(Json(nullptr)); }
    bool boolean(bool value) { return add(Json(value)); }
    bool number_integer(number_integer_t value) { return add(Json(value)); }
    bool number_unsigned(number_unsigned_t value) { return add(Json(value)); }
    bool number_float(number_float_t value, const string_t &) { return add(Json(value)); }
    bool string(string_t &value) { return add(Json(std::move(value))); }
    bool binary(binary_t &) { return false; }

    bool start_object(std::size_t) { return open(true); }
    // The key waits in its frame until its value is complete. A nested container gets a frame of
    // its own, so the outer key stays untouched meanwhile.
    bool key(string_t &value)
    {
        m_frames.back().key = std::move(value);
        return true;
    }
    // For {"a":1,"b":2,"a":3} the third member finds "a" at index 0 and overwrites its value
    // there, which gives {"a":3,"b":2}.
    bool end_object()
    {
        // The frame must leave the stack first, so that add below puts the object into its parent
        // and not into itself.
        Frame frame = std::move(m_frames.back());
        m_frames.pop_back();
        Json object = Json::object();
        auto &map = object.get_ref<Json::object_t &>();
        // The views in `seen` point into the map's keys. Short strings keep their characters
        // inside the object, so a reallocation would leave those views dangling.
        map.reserve(frame.members.size());
        std::unordered_map<std::string_view, std::size_t> seen;
        if (frame.members.size() > 1)
            seen.reserve(frame.members.size());
        for (auto &[name, value] : frame.members) {
            if (frame.members.size() > 1) {
                const auto at = seen.find(std::string_view(name));
                if (at != seen.end()) {
                    (map.begin() + std::ptrdiff_t(at->second))->second = std::move(value);
                    continue;
                }
            }
            map.emplace_back(std::move(name), std::move(value));
            // The map was reserved, so its keys stay where they are.
            if (frame.members.size() > 1)
                seen.emplace(std::string_view(map.back().first), map.size() - 1);
        }
        return add(std::move(object));
    }

    bool start_array(std::size_t) { return open(false); }
    bool end_array()
    {
        Frame frame = std::move(m_frames.back());
        m_frames.pop_back();
        Json array = Json::array();
        array.get_ref<Json::array_t &>() = std::move(frame.items);
        return add(std::move(array));
    }

    // Returning false ends the parse without an exception; parseJson then throws with the caller's
    // message, so the parser's text, which can quote input, goes no further.
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

    // Moves the root out, so it is called once, after a parse that succeeded.
    Json take() { return std::move(m_root); }

private:
    struct Frame {
        bool isObject = false;
        std::string key;
        std::vector<std::pair<std::string, Json>> members;
        std::vector<Json> items;
    };

    bool open(bool isObject)
    {
        // The size is taken before the push: with a limit of 2, "[[" opens at sizes 0 and 1, and a
        // third bracket meets size 2 and stops the parse.
        if (int(m_frames.size()) >= m_depthLimit)
            return false;
        m_frames.push_back(Frame{isObject, {}, {}, {}});
        return true;
    }

    bool add(Json value)
    {
        if (m_frames.empty()) {
            m_root = std::move(value);
            return true;
        }
        Frame &top = m_frames.back();
        // A frame fills just one of its two lists. Moving the key out leaves the frame ready for
        // the next one.
        if (top.isObject)
            top.members.emplace_back(std::move(top.key), std::move(value));
        else
            top.items.push_back(std::move(value));
        return true;
    }

    int m_depthLimit;
    std::vector<Frame> m_frames;
    Json m_root;
};

} // namespace

Json parseJson(QByteArrayView bytes, const QString &message)
{
    // nlohmann checks UTF-8 inside strings only; check the whole text first.
    if (!tryDecodeUtf8(bytes))
        throw FormatException(message);
    if (nestsDeeperThan(bytes, kMaxJsonDepth))
        throw FormatException(message);
    LinearBuilder builder(kMaxJsonDepth);
    bool parsed = false;
    try {
        parsed = Json::sax_parse(bytes.begin(), bytes.end(), &builder);
    } catch (const nlohmann::json::exception &) {
        parsed = false;
    }
    if (!parsed)
        throw FormatException(message);
    return builder.take();
}

// A member holding null is refused like an absent one.
QString jsonString(const Json &object, const char *key, const QString &message)
{
    if (!object.is_object())
        throw FormatException(message);
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        throw FormatException(message);
    return fromStd(it->get<std::string>());
}

bool nestsDeeperThan(const Json &root, int limit)
{
    // An explicit stack of values, each with the level it would have as a container. Scalars add
    // no level: with a limit of 1, [1] passes, while [[]] queues the inner array at level 2 and
    // answers true.
    std::vector<std::pair<const Json *, int>> pending{{&root, 1}};
    while (!pending.empty()) {
        const auto [value, depth] = pending.back();
        pending.pop_back();
        if (!value->is_structured())
            continue;
        if (depth > limit)
            return true;
        for (const Json &child : *value)
            pending.emplace_back(&child, depth + 1);
    }
    return false;
}

bool nestsDeeperThan(QByteArrayView text, int limit)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // A backslash shields just the next character. In "a\\" the second backslash is the
            // shielded one, so the quote after it still closes the string.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The count stops at zero, so stray closers cannot offset brackets opened later.
            --depth;
        }
    }
    return false;
}

} // namespace platform
