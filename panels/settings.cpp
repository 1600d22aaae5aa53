/*
 * Supplies a constant palette image name, without reading any stored configuration.
 */
#include "panels/settings.h"

std::string Settings::getPaletteFileName()
{
    return "hoge";
}
