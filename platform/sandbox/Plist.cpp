#include "platform/sandbox/Plist.h"

#include <plist/plist.h>

#include <memory>
#include <stdexcept>

using nlohmann::json;

namespace quarn::platform {
namespace {

plist_t toNode(const json& value)
{
    switch (value.type()) {
    case json::value_t::object: {
        plist_t dict = plist_new_dict();
        for (const auto& [key, item] : value.items())
            plist_dict_set_item(dict, key.c_str(), toNode(item));
        return dict;
    }
    case json::value_t::array: {
        plist_t array = plist_new_array();
        for (const auto& item : value)
            plist_array_append_item(array, toNode(item));
        return array;
    }
    case json::value_t::boolean:
        return plist_new_bool(value.get<bool>() ? 1 : 0);
    case json::value_t::number_unsigned:
    case json::value_t::number_integer:
        return plist_new_uint(value.get<std::uint64_t>());
    case json::value_t::number_float:
        return plist_new_real(value.get<double>());
    case json::value_t::string:
        return plist_new_string(value.get<std::string>().c_str());
    default:
        return plist_new_string("");
    }
}

json fromNode(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
        json object = json::object();
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iterator, &key, &item);
            if (!key)
                break;
            object[key] = fromNode(item);
            free(key);
        }
        free(iterator);
        return object;
    }
    case PLIST_ARRAY: {
        json array = json::array();
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
            array.push_back(fromNode(plist_array_get_item(node, i)));
        return array;
    }
    case PLIST_BOOLEAN: {
        uint8_t flag = 0;
        plist_get_bool_val(node, &flag);
        return flag != 0;
    }
    case PLIST_UINT: {
        uint64_t number = 0;
        plist_get_uint_val(node, &number);
        return number;
    }
    case PLIST_REAL: {
        double number = 0;
        plist_get_real_val(node, &number);
        return number;
    }
    case PLIST_STRING: {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        std::string result = text ? text : "";
        free(text);
        return result;
    }
    default:
        return nullptr;
    }
}

} // namespace

std::string toXmlPlist(const json& value)
{
    std::unique_ptr<void, decltype(&plist_free)> root(toNode(value), plist_free);
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    if (!xml)
        throw std::runtime_error("cannot write a property list");
    std::string text(xml, length);
    plist_to_xml_free(xml);
    return text;
}

std::optional<json> fromPlist(const std::string& text)
{
    plist_t root = nullptr;
    plist_from_memory(text.data(), static_cast<uint32_t>(text.size()), &root);
    if (!root)
        return std::nullopt;
    json value = fromNode(root);
    plist_free(root);
    return value;
}

} // namespace quarn::platform
