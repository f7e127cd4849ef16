/*
 * Reads a Tiled map in XML into a TTiledLayout, and an external tileset in XML or JSON into a
 * TTiledTileset. ParseTmx checks the map's own attributes first, then walks its children once and
 * takes exactly one tileset and one tile layer. A tileset kept in its own file is fetched through
 * the caller's loader and goes to ParseExternalTileset, which ends in the same ReadTileset as an
 * inline one unless the file is JSON. Whatever does not fit leaves through TiledRefuse, which
 * throws, so a layout comes back whole or not at all.
 */
#include "Error.h"
#include "TiledParts.h"

#include <pugixml.hpp>

namespace {

// Tiled's own limit on tile sizes and ids is far above ours; these only keep the numbers sane
// before they are checked against the map.
constexpr int MaxAttribute = 1 << 30;

pugi::xml_document Load(std::span<const std::uint8_t> bytes, const char* what) {
    pugi::xml_document document;
    // The buffer is copied: the caller's bytes stay as they are.
    const pugi::xml_parse_result result = document.load_buffer(bytes.data(), bytes.size());
    if (!result)
        TiledRefuse(std::string("the ") + what + " is not valid XML: " + result.description() + " at byte " +
                    std::to_string(result.offset));
    return document;
}

// The fallback stands in only for a missing attribute; one that is present goes through
// TiledNumber, which refuses bad text instead of falling back.
int Number(const pugi::xml_node& node, const char* name, int fallback, const char* what) {
    const pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute) return fallback;
    return TiledNumber(attribute.value(), std::string(what) + " " + name, MaxAttribute);
}

// Only the exact text "true" counts, so the property set to "false" leaves the mark off. Without a
// <properties> child the loop runs over a null node and finds nothing.
bool HasTileNumbersProperty(const pugi::xml_node& tileset) {
    for (const pugi::xml_node& property : tileset.child("properties").children("property"))
        if (std::string_view(property.attribute("name").value()) == TiledTileNumbersProperty &&
            std::string_view(property.attribute("value").value()) == "true")
            return true;
    return false;
}

// from is the path of the file that holds the node, and the image's path is resolved against it.
// FirstGid keeps its default here, because the map states it, not the tileset; ParseTmx fills it
// in afterwards.
TTiledTileset ReadTileset(const pugi::xml_node& node, const std::string& from) {
    TTiledTileset tileset;
    tileset.TileWidth = Number(node, "tilewidth", 0, "the tileset's");
    tileset.TileHeight = Number(node, "tileheight", 0, "the tileset's");
    tileset.Margin = Number(node, "margin", 0, "the tileset's");
    tileset.Spacing = Number(node, "spacing", 0, "the tileset's");
    tileset.KeepsTileNumbers = HasTileNumbersProperty(node);
    const pugi::xml_node image = node.child("image");
    if (!image) TiledRefuse("the tileset has no image (a collection of single images is not read)");
    if (image.child("data"))
        TiledRefuse("the tileset's image is embedded in the file; only image files are read");
    const std::string source = image.attribute("source").value();
    if (source.empty()) TiledRefuse("the tileset's image names no file");
    tileset.Image = TiledPath(from, source);
    return tileset;
}

// Takes the ids either from encoded text, which DecodeTiledData handles, or from one <tile>
// element per cell when no encoding is named. Both ways give exactly cells ids.
std::vector<std::uint32_t> ReadData(const pugi::xml_node& data, std::size_t cells) {
    if (data.child("chunk")) TiledRefuse("the layer is stored in chunks (an infinite map)");
    const std::string_view encoding = data.attribute("encoding").value();
    const std::string_view compression = data.attribute("compression").value();
    if (!encoding.empty()) return DecodeTiledData(data.text().get(), encoding, compression, cells);
    if (!compression.empty()) TiledRefuse("XML tile data cannot be compressed");
    std::vector<std::uint32_t> ids;
    ids.reserve(cells);
    for (const pugi::xml_node& tile : data.children("tile")) {
        // Checked before the push, so a file with too many tiles is refused at the first extra one
        // and ids never outgrows its reservation.
        if (ids.size() == cells)
            TiledRefuse("the layer holds more tiles than the map's " + std::to_string(cells) + " cells");
        const pugi::xml_attribute gid = tile.attribute("gid");
        ids.push_back(gid ? static_cast<std::uint32_t>(gid.as_ullong()) : 0);
        // Writing the id back as text catches what the conversion lost: "4294967297" narrows to 1,
        // and "1" differs from the text, so it is refused. Letters and leading zeros fail the same
        // way. A <tile> without gid is an empty cell.
        if (gid && std::to_string(ids.back()) != gid.value())
            TiledRefuse("a tile of the layer has the id \"" + std::string(gid.value()).substr(0, 20) + "\"");
    }
    if (ids.size() != cells)
        TiledRefuse("the layer holds " + std::to_string(ids.size()) + " tiles; the map has " +
                    std::to_string(cells) + " cells");
    return ids;
}

} // namespace

TTiledLayout ParseTmx(std::span<const std::uint8_t> bytes, const TTiledFileLoader& load) {
    const pugi::xml_document document = Load(bytes, "map");
    const pugi::xml_node map = document.child("map");
    if (!map) TiledRefuse("the file is XML but not a Tiled map (no <map>)");
    TTiledLayout layout;
    layout.Columns = Number(map, "width", 0, "the map's");
    layout.Rows = Number(map, "height", 0, "the map's");
    const pugi::xml_attribute orientation = map.attribute("orientation");
    // Comes before any child is read, since the layer check and the cell count below build on
    // Columns and Rows.
    CheckTiledMap(orientation ? orientation.value() : "orthogonal", map.attribute("infinite").as_int() != 0,
                  Number(map, "tilewidth", 0, "the map's"), Number(map, "tileheight", 0, "the map's"),
                  layout.Columns, layout.Rows);

    int tilesets = 0;
    int tileLayers = 0;
    for (const pugi::xml_node& child : map.children()) {
        const std::string_view name = child.name();
        if (name == "tileset") {
            if (++tilesets > 1) TiledRefuse("the map has more than one tileset; one is read");
            const std::string source = child.attribute("source").value();
            if (source.empty()) {
                layout.Tileset = ReadTileset(child, "");
            } else {
                // The path is used twice: to load the tileset and as the base for its image, so
                // tiles/set.tsx naming bank.png means tiles/bank.png. The load runs before
                // ParseExternalTileset is entered, so its errors do not get the tileset's name put
                // in front.
                const std::string path = TiledPath("", source);
                layout.Tileset = ParseExternalTileset(load(path), path);
            }
            const pugi::xml_attribute first = child.attribute("firstgid");
            // Must follow the reading of the tileset, which replaces the whole struct and would
            // reset FirstGid to 1.
            layout.Tileset.FirstGid = static_cast<std::uint32_t>(
                first ? TiledNumber(first.value(), "the tileset's firstgid", MaxAttribute) : 1);
        } else if (name == "layer") {
            if (++tileLayers > 1) TiledRefuse("the map has more than one tile layer; one is read");
            // A layer that gives no size of its own counts as having the map's.
            CheckTiledLayer(Number(child, "width", layout.Columns, "the layer's"),
                            Number(child, "height", layout.Rows, "the layer's"), layout);
            const pugi::xml_node data = child.child("data");
            if (!data) TiledRefuse("the tile layer holds no data");
            layout.Gids = ReadData(data, static_cast<std::size_t>(layout.Columns) *
                                             static_cast<std::size_t>(layout.Rows));
        } else if (name == "imagelayer") {
            TiledRefuse("the map has an image layer; only one tile layer is read");
        } else if (name == "group") {
            TiledRefuse("the map has a group of layers; only one tile layer is read");
        }
        // Object layers place things for a game's code; they draw nothing into the tilemap.
    }
    if (tilesets == 0) TiledRefuse("the map has no tileset");
    if (tileLayers == 0) TiledRefuse("the map has no tile layer");
    return layout;
}

TTiledTileset ParseExternalTileset(std::span<const std::uint8_t> bytes, const std::string& path) {
    // Refusals from either format are caught and thrown again with the path in front, so that the
    // user can tell a fault in the tileset from one in the map.
    try {
        if (TiledStartsWith(bytes, '{')) return ParseTsj(bytes, path);
        const pugi::xml_document document = Load(bytes, "tileset");
        const pugi::xml_node tileset = document.child("tileset");
        if (!tileset) TiledRefuse("it is not a Tiled tileset (no <tileset>)");
        return ReadTileset(tileset, path);
    } catch (const TError& error) {
        TiledRefuse("the tileset \"" + path + "\": " + error.what());
    }
}
