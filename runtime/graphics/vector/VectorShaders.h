#pragma once
// The GLSL ES 1.00 program of the vector back end. One uniform array `frag` carries a call's
// fragment uniforms (see the layout below); shader types select how a fragment is painted.

namespace tolvan::vectorshaders {

// Before the options and the body of either stage.
constexpr const char* kHeader = "#version 100\n#define NANOVG_GL2 1\n#define UNIFORMARRAY_SIZE 11\n\n";
constexpr const char* kEdgeAntiAlias = "#define EDGE_AA 1\n";
// The screen's framebuffer shows y = 0 at the top; an offscreen target keeps it at the bottom.
constexpr const char* kScreenTarget = "#define SCREEN_TARGET 1\n";
// Programs of one kind of call each, cheaper per pixel than the general one.
constexpr const char* kFastSolid = "#define FAST_SOLID 1\n";
constexpr const char* kFastImage = "#define FAST_IMAGE 1\n";
// Circles: a quad each, the offset from the centre in tcoord, the radius in the uniforms.
constexpr const char* kFastCircle = "#define FAST_CIRCLE 1\n";
extern const char* const kVertexBody;
extern const char* const kFragmentBody;

// Indexes of the vec4s of `frag`.
enum Slot { ScissorMat = 0, PaintMat = 3, InnerColor = 6, OuterColor = 7, ScissorExtScale = 8, ExtentRadiusFeather = 9,
            StrokeTypes = 10, SlotCount = 11 };

// Shader types (the w lane of slot 10).
enum Type { TypeGradient = 0, TypeImage = 1, TypeStencil = 2, TypeTriangles = 3, TypeRadialGradient = 4,
            TypeText = 5, TypeImageQuad = 6 };

} // namespace tolvan::vectorshaders
