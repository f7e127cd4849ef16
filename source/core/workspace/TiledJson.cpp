/*
 * Reads a JSON map into a TTiledLayout, and a JSON tileset file into a TTiledTileset. ParseTmj
 * checks the map's size and kind first, then takes the tileset, embedded or fetched through the
 * load callback, and last the layers, because the cell count that bounds the layer data must
 * already be checked. Small helpers look members up and refuse values of the wrong type, while an
 * absent member gives a default or an empty text.
 */
#include "Error.h"
#include "TiledParts.h"

#include <nlohmann/json.hpp>

namespace {

using TJson = nlohmann::json;

// Fits an int, so the cast in Number keeps the value.
constexpr int MaxAttribute = 1 << 30;

// parse_error derives from exception, so it has to be caught first for its byte position to be
// reported.
TJson Load(std::span<const std::uint8_t> bytes, const char* what) {
    try {
        return TJson::parse(bytes.begin(), bytes.end());
    } catch (const TJson::parse_error& error) {
        TiledRefuse(std::string("the ") + what + " is not valid JSON at byte " + std::to_string(error.byte));
    } catch (const TJson::exception&) {
        // The one other failure of the parser: a number past what a double holds.
        TiledRefuse(std::string("the ") + what + " is JSON with a number out of range");
    }
}

// Gives null for an absent name and for a value that is not an object. A member holding JSON null
// is still found, so Number and Text refuse it as the wrong type instead of using their default.
// The pointer leads into object and is valid no longer than it.
const TJson* Member(const TJson& object, const char* name) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// The parser marks whole numbers without a minus sign as unsigned, so -1 and 8.0 are both refused.
// The comparison is made in 64 bits, before the value is narrowed.
int Number(const TJson& object, const char* name, int fallback, const char* what) {
    const TJson* value = Member(object, name);
    if (!value) return fallback;
    if (!value->is_number_unsigned() ||
        value->get<std::uint64_t>() > static_cast<std::uint64_t>(MaxAttribute))
        TiledRefuse(std::string(what) + " " + name + " is not a number from 0 to " +
                    std::to_string(MaxAttribute));
    return static_cast<int>(value->get<std::uint64_t>());
}

std::string Text(const TJson& object, const char* name, const char* what) {
    const TJson* value = Member(object, name);
    if (!value) return {};
    if (!value->is_string()) TiledRefuse(std::string(what) + " " + name + " is not a text");
    return value->get<std::string>();
}

// The first property of that name decides; a value that is not a boolean counts as false.
bool HasTileNumbersProperty(const TJson& tileset) {
    const TJson* properties = Member(tileset, "properties");
    if (!properties || !properties->is_array()) return false;
    for (const TJson& property : *properties)
        if (Text(property, "name", "a property's") == TiledTileNumbersProperty) {
            const TJson* value = Member(property, "value");
            return value && value->is_boolean() && value->get<bool>();
        }
    return false;
}

// FirstGid is left to the caller, as it belongs to the map's entry and not to the tileset. An
// absent tile size becomes 0, which Grid refuses later. The image name is resolved against from:
// "sets/a.tsj" with "a.png" gives "sets/a.png".
TTiledTileset ReadTileset(const TJson& object, const std::string& from) {
    if (!object.is_object()) TiledRefuse("a tileset is not a JSON object");
    TTiledTileset tileset;
    tileset.TileWidth = Number(object, "tilewidth", 0, "the tileset's");
    tileset.TileHeight = Number(object, "tileheight", 0, "the tileset's");
    tileset.Margin = Number(object, "margin", 0, "the tileset's");
    tileset.Spacing = Number(object, "spacing", 0, "the tileset's");
    tileset.KeepsTileNumbers = HasTileNumbersProperty(object);
    const std::string image = Text(object, "image", "the tileset's");
    if (image.empty()) TiledRefuse("the tileset has no image (a collection of single images is not read)");
    tileset.Image = TiledPath(from, image);
    return tileset;
}

std::vector<std::uint32_t> ReadData(const TJson& layer, std::size_t cells) {
    if (Member(layer, "chunks")) TiledRefuse("the layer is stored in chunks (an infinite map)");
    const TJson* data = Member(layer, "data");
    if (!data) TiledRefuse("the tile layer holds no data");
    const std::string encoding = Text(layer, "encoding", "the layer's");
    const std::string compression = Text(layer, "compression", "the layer's");
    // A string is decoded as text, as base64 if no encoding is named; an array is read as plain
    // ids further down.
    if (data->is_string())
        return DecodeTiledData(data->get_ref<const std::string&>(), encoding.empty() ? "base64" : encoding,
                               compression, cells);
    if (!data->is_array() || (!encoding.empty() && encoding != "csv"))
        TiledRefuse("the layer's data is neither an array of tile ids nor base64 text");
    if (data->size() != cells)
        TiledRefuse("the layer holds " + std::to_string(data->size()) + " tiles; the map has " +
                    std::to_string(cells) + " cells");
    std::vector<std::uint32_t> ids;
    ids.reserve(cells);
    for (const TJson& id : *data) {
        // Compared in 64 bits: 4294967296 cut to 32 bits would become 0 and pass as an empty cell.
        if (!id.is_number_unsigned() || id.get<std::uint64_t>() > 0xFFFFFFFFu)
            TiledRefuse("the layer holds something that is not a tile id");
        ids.push_back(static_cast<std::uint32_t>(id.get<std::uint64_t>()));
    }
    return ids;
}

} // namespace

TTiledLayout ParseTmj(std::span<const std::uint8_t> bytes, const TTiledFileLoader& load) {
    const TJson map = Load(bytes, "map");
    if (!map.is_object() || !Member(map, "layers"))
        TiledRefuse("the file is JSON but not a Tiled map (no \"layers\")");
    TTiledLayout layout;
    layout.Columns = Number(map, "width", 0, "the map's");
    layout.Rows = Number(map, "height", 0, "the map's");
    const std::string orientation = Text(map, "orientation", "the map's");
    const TJson* infinite = Member(map, "infinite");
    CheckTiledMap(orientation.empty() ? "orthogonal" : orientation,
                  infinite && infinite->is_boolean() && infinite->get<bool>(),
                  Number(map, "tilewidth", 0, "the map's"), Number(map, "tileheight", 0, "the map's"),
                  layout.Columns, layout.Rows);

    const TJson* tilesets = Member(map, "tilesets");
    if (!tilesets || !tilesets->is_array() || tilesets->empty()) TiledRefuse("the map has no tileset");
    if (tilesets->size() > 1) TiledRefuse("the map has more than one tileset; one is read");
    const TJson& tileset = tilesets->front();
    const std::string source = Text(tileset, "source", "the tileset's");
    if (source.empty()) {
        layout.Tileset = ReadTileset(tileset, "");
    } else {
        const std::string path = TiledPath("", source);
        layout.Tileset = ParseExternalTileset(load(path), path);
    }
    // Set after both branches, because each of them replaces the whole Tileset.
    layout.Tileset.FirstGid = static_cast<std::uint32_t>(Number(tileset, "firstgid", 1, "the tileset's"));

    const TJson& layers = *Member(map, "layers");
    if (!layers.is_array()) TiledRefuse("the map's layers are not a JSON array");
    int tileLayers = 0;
    for (const TJson& layer : layers) {
        const std::string type = Text(layer, "type", "a layer's");
        if (type == "tilelayer") {
            if (++tileLayers > 1) TiledRefuse("the map has more than one tile layer; one is read");
            // A layer that gives no size of its own takes the map's. The check comes before
            // ReadData, which counts ids by the map's size alone.
            CheckTiledLayer(Number(layer, "width", layout.Columns, "the layer's"),
                            Number(layer, "height", layout.Rows, "the layer's"), layout);
            layout.Gids = ReadData(layer, static_cast<std::size_t>(layout.Columns) *
                                              static_cast<std::size_t>(layout.Rows));
        } else if (type == "imagelayer") {
            TiledRefuse("the map has an image layer; only one tile layer is read");
        } else if (type == "group") {
            TiledRefuse("the map has a group of layers; only one tile layer is read");
        } else if (type != "objectgroup") {
            // Object layers match no branch and are passed over. A layer without a type has an
            // empty text here and is refused.
            TiledRefuse("the map has a layer of the unknown type \"" + type.substr(0, 20) + "\"");
        }
    }
    if (tileLayers == 0) TiledRefuse("the map has no tile layer");
    return layout;
}

TTiledTileset ParseTsj(std::span<const std::uint8_t> bytes, const std::string& path) {
    return ReadTileset(Load(bytes, "tileset"), path);
}
