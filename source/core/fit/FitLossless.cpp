/*
 * Numbers the picture's distinct colours as palette entries and assembles the map from them
 * unchanged, giving null as soon as a budget is exceeded.
 */
#include "FitLossless.h"

#include "FitAssemble.h"

std::unique_ptr<TMode7Data> LosslessFit(const TLaid& laid, const std::vector<std::uint16_t>& keys,
                                        const std::vector<std::uint16_t>& distinct,
                                        const TFitOptions& options) {
    if (static_cast<int>(distinct.size()) > options.Colors) return nullptr;
    // ClearKey is never given a number and so keeps 0, the black entry pushed for clear pixels;
    // the first opaque key then gets 1, or 0 without clear pixels.
    std::vector<int> indexOf(ClearKey + 1, 0);
    std::vector<TRgb> colours;
    if (laid.AnyClear) colours.push_back({0, 0, 0});
    for (std::uint16_t key : distinct) {
        if (key == ClearKey) continue;
        indexOf[key] = static_cast<int>(colours.size());
        colours.push_back(KeyColour(key));
    }
    std::vector<std::uint8_t> indices(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        indices[i] = static_cast<std::uint8_t>(indexOf[keys[i]]);
    auto data = AssembleFit(indices, colours, laid.AnyClear);
    // The tile count is known only once the map is assembled.
    if (data->TileCount > options.Tiles) return nullptr;
    return data;
}
