#pragma once

#include <cstdio>
#include <string>

// Names of the entries of the working state (in the preferences) and of a
// saved picture. The per-layer names carry the layer index in decimal, 0 for
// the bottom layer.
namespace persist {

inline constexpr const char kNumOfLayersKey[] = "NumOfLayers";
inline constexpr const char kImageWidthKey[] = "ImageWidth";
inline constexpr const char kImageHeightKey[] = "ImageHeight";
inline constexpr const char kCompositionMethodKeyI[] = "CompositionMethod:%d";
inline constexpr const char kPaperAlphaKeyI[] = "PaperAlpha:%d";
inline constexpr const char kPaperRedKeyI[] = "PaperRed:%d";
inline constexpr const char kPaperGreenKeyI[] = "PaperGreen:%d";
inline constexpr const char kPaperBlueKeyI[] = "PaperBlue:%d";
inline constexpr const char kPixelsKeyI[] = "PixelsKey:%d";
inline constexpr const char kPencilKey[] = "PencilKey";
inline constexpr const char kBrushKey[] = "BrushKey";
inline constexpr const char kEraserKey[] = "EraserKey";
inline constexpr const char kCloudKey[] = "CloudKey";
inline constexpr const char kCurrentLayerIndexKey[] = "CurrentLayerIndex";
// A saved picture's making: the history's records that draw it from nothing.
inline constexpr const char kHistoryEntryKey[] = "History";
// Megabytes the undo history may keep in memory; 0 or absent: a share of the machine's memory.
inline constexpr const char kHistoryMemoryKey[] = "HistoryMemoryMB";

// One of the per-layer names above with the index put in.
inline std::string layerKey(const char* format, int index)
{
    char text[48];
    std::snprintf(text, sizeof text, format, index);
    return text;
}

} // namespace persist
