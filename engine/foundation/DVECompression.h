// The engine's compression unit: buffer compression with zlib, bzip2 and
// the PPM coder, the strict stream routines and temporary files, the
// engine's stream classes and the compressed BLOB stream.
#pragma once

#include "engine/foundation/DVECompressBuffers.h"
#include "engine/foundation/DVECompressedBLOBStream.h"
#include "engine/foundation/DVECompressedBlocks.h"
#include "engine/foundation/DVEStreamRoutines.h"
#include "engine/foundation/DVEStreams.h"
#include "engine/foundation/DVETempStreams.h"
