// Access to data blocks compiled into the program with gbbig_embed_blocks (cmake/Embed.cmake).
#pragma once

#include <cstddef>
#include <cstdint>

#include "conversion/block_store.h"

// Declares the block NAME and defines `gbbig::BlockBytes EmbeddedBlock_NAME()`.
#define GBBIG_EMBEDDED_BLOCK(NAME)                                                    \
  extern "C" const std::uint8_t gbbig_block_##NAME[];                                 \
  extern "C" const std::uint8_t gbbig_block_##NAME##_end[];                           \
  inline gbbig::BlockBytes EmbeddedBlock_##NAME() {                                   \
    return {gbbig_block_##NAME,                                                       \
            static_cast<std::size_t>(gbbig_block_##NAME##_end - gbbig_block_##NAME)}; \
  }
