#pragma once
// The script classes Image and CanvasRenderingContext2D, with create, gameLoadFont and
// getTextHeight on the canvas class object. Each method converts its arguments and calls the
// native operation of the same name; the bootstrap builds the web canvas API over them.

#include "runtime/core/ScriptBinding.h"

#include <span>

namespace tolvan {

struct ScriptRegistration;

extern const ScriptClass imageScriptClass;
extern const ScriptClass canvasRenderingContext2DScriptClass;

// The classes as the rows that put them on tolvan_native, Image first. Installs the Image
// class as the class of natively made images.
std::span<const ScriptRegistration> canvasScriptRegistrations();

// {"name":...,"path":...} of a font file the game names: the file found only through the
// environment's font resolver (the game's roots), its PostScript name empty when there is none.
std::string gameLoadFontJson(const std::string& scriptPath);

} // namespace tolvan
