/*
 * Registers each file that artworkfiles() lists, in the order of that list.
 */
#include "shell/artwork.h"

void registerartwork()
{
    for (const platform::BuiltinFile& f : artworkfiles())
        platform::registerbuiltin(f);
}
