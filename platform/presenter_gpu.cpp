/*
 * Draws a scene, and optionally a mirror scene over it, with raw OpenGL into a texture that the
 * SDL 2D renderer can then draw. Gpu::init compiles the program and makes the buffers once;
 * draw_depth_tested reuses them, uploading both scenes together and drawing them against a float
 * depth buffer in which larger depth is nearer. Since the 2D renderer shares the context, its
 * queue is flushed first and SavedState puts its GL state back on leaving. Error messages are left
 * in SDL's error text; a failing GL step in the pass also sets Gpu::failed and returns null.
 */
#include "platform/presenter_gpu.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zolta {
namespace {

// In bytes, not elements: the smallest size grow gives a vertex or index buffer.
constexpr uint32_t kFirstCapacity = 65536;
constexpr size_t kVertexBytes = sizeof(SceneVertex);

// Turns frame pixels into clip space with xf (scale in xy, offset in zw). Either depth branch ends
// at a window depth of depth / 2: 0.5 gives 0.25 directly, or -0.5, which the default mapping
// turns into (-0.5 + 1) / 2 = 0.25. The first branch keeps more precision, because subtracting 1
// rounds away small differences between small depths. Colours leave premultiplied by the first
// colour's alpha, and the dither flag travels in the second colour's alpha.
const char* const kVertexSource = R"GLSL(
layout(location = 0) in vec2 position;
layout(location = 1) in vec4 color;
layout(location = 2) in float depth;
layout(location = 3) in vec4 color2;
layout(location = 4) in float dither;
uniform vec4 xf;
out vec4 first_colour;
out vec4 second_colour;
void main() {
#ifdef DEPTH_ZERO_TO_ONE
  float z = depth * 0.5;
#else
  float z = depth - 1.0;  // the same depth value after the -1..1 to 0..1 mapping
#endif
  gl_Position = vec4(position.x * xf.x + xf.z, position.y * xf.y + xf.w, z, 1.0);
  first_colour = vec4(color.rgb * color.a, color.a);
  second_colour = vec4(color2.rgb * color.a, dither);
}
)GLSL";

// cell.xy is the size of a frame pixel in target pixels and cell.z switches dithering on. The
// checkerboard thus follows frame pixels, however large the target: with cells of 4 x 4.8, the
// fragment centre (5.5, 0.5) lies in cell (1, 0), whose sum is odd, and gets the second colour.
// Both colours use the first one's alpha.
const char* const kFragmentSource = R"GLSL(
in vec4 first_colour;
in vec4 second_colour;
uniform vec4 cell;
out vec4 fragment;
void main() {
  if (second_colour.a > 0.5 && cell.z > 0.5) {
    vec2 c = floor(gl_FragCoord.xy / cell.xy);
    if (mod(c.x + c.y, 2.0) >= 1.0) {
      fragment = vec4(second_colour.rgb, first_colour.a);
      return;
    }
  }
  fragment = first_colour;
}
)GLSL";

// Looks the function up through SDL, so an OpenGL context must be current. A miss leaves the
// function's name in SDL's error text.
template <typename F>
bool load(F& out, const char* name) {
  out = reinterpret_cast<F>(SDL_GL_GetProcAddress(name));
  if (out == nullptr) SDL_SetError("no OpenGL function %s", name);
  return out != nullptr;
}

// The && chain stops at the first function missing, so the SDL error names that one. ClipControl
// is not in the list: the pass works without it, and init looks it up apart.
bool load_all(GlFunctions& f) {
  return load(f.GenFramebuffers, "glGenFramebuffers") && load(f.DeleteFramebuffers, "glDeleteFramebuffers") &&
         load(f.BindFramebuffer, "glBindFramebuffer") && load(f.FramebufferTexture2D, "glFramebufferTexture2D") &&
         load(f.FramebufferRenderbuffer, "glFramebufferRenderbuffer") &&
         load(f.CheckFramebufferStatus, "glCheckFramebufferStatus") &&
         load(f.GenRenderbuffers, "glGenRenderbuffers") && load(f.DeleteRenderbuffers, "glDeleteRenderbuffers") &&
         load(f.BindRenderbuffer, "glBindRenderbuffer") && load(f.RenderbufferStorage, "glRenderbufferStorage") &&
         load(f.GenBuffers, "glGenBuffers") && load(f.DeleteBuffers, "glDeleteBuffers") &&
         load(f.BindBuffer, "glBindBuffer") && load(f.BufferData, "glBufferData") &&
         load(f.MapBufferRange, "glMapBufferRange") && load(f.UnmapBuffer, "glUnmapBuffer") &&
         load(f.GenVertexArrays, "glGenVertexArrays") && load(f.DeleteVertexArrays, "glDeleteVertexArrays") &&
         load(f.BindVertexArray, "glBindVertexArray") &&
         load(f.EnableVertexAttribArray, "glEnableVertexAttribArray") &&
         load(f.VertexAttribPointer, "glVertexAttribPointer") && load(f.CreateShader, "glCreateShader") &&
         load(f.DeleteShader, "glDeleteShader") && load(f.ShaderSource, "glShaderSource") &&
         load(f.CompileShader, "glCompileShader") && load(f.GetShaderiv, "glGetShaderiv") &&
         load(f.GetShaderInfoLog, "glGetShaderInfoLog") && load(f.CreateProgram, "glCreateProgram") &&
         load(f.DeleteProgram, "glDeleteProgram") && load(f.AttachShader, "glAttachShader") &&
         load(f.BindAttribLocation, "glBindAttribLocation") && load(f.LinkProgram, "glLinkProgram") &&
         load(f.GetProgramiv, "glGetProgramiv") && load(f.GetProgramInfoLog, "glGetProgramInfoLog") &&
         load(f.UseProgram, "glUseProgram") && load(f.GetUniformLocation, "glGetUniformLocation") &&
         load(f.Uniform4f, "glUniform4f") && load(f.BlendFuncSeparate, "glBlendFuncSeparate") &&
         load(f.BlendEquationSeparate, "glBlendEquationSeparate") && load(f.ActiveTexture, "glActiveTexture") &&
         load(f.DrawElementsBaseVertex, "glDrawElementsBaseVertex");
}

// Bounded, because without a usable context glGetError may go on reporting an error for good.
void clear_gl_errors() {
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

// OpenGL errors stay flagged until read, so `step` names the stretch of calls since the last
// check, not one call. Further flags are dropped so that the next check starts afresh.
bool gl_ok(const char* step) {
  const GLenum error = glGetError();
  if (error == GL_NO_ERROR) return true;
  SDL_SetError("OpenGL error 0x%04X in %s", static_cast<unsigned>(error), step);
  clear_gl_errors();
  return false;
}

// Every piece of GL state the pass touches, put back as the 2D renderer left it.
class SavedState {
 public:
  // Reads the state back from OpenGL, so it must run before the pass's first binding. The 2D
  // renderer keeps its own record of what it last set and would draw wrongly if the real state
  // differed from it.
  SavedState(const GlFunctions& gl, bool clip_control) : gl_(gl), clip_control_(clip_control) {
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_framebuffer_);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_framebuffer_);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer_);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program_);
    glGetIntegerv(GL_VIEWPORT, viewport_);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active_texture_);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &array_buffer_);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertex_array_);
    blend_ = glIsEnabled(GL_BLEND);
    depth_test_ = glIsEnabled(GL_DEPTH_TEST);
    scissor_test_ = glIsEnabled(GL_SCISSOR_TEST);
    cull_face_ = glIsEnabled(GL_CULL_FACE);
    glGetIntegerv(GL_BLEND_SRC_RGB, &blend_src_rgb_);
    glGetIntegerv(GL_BLEND_DST_RGB, &blend_dst_rgb_);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &blend_src_alpha_);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &blend_dst_alpha_);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &blend_equation_rgb_);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &blend_equation_alpha_);
    glGetIntegerv(GL_DEPTH_FUNC, &depth_func_);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask_);
    glGetBooleanv(GL_COLOR_WRITEMASK, colour_mask_);
    glGetIntegerv(GL_SCISSOR_BOX, scissor_);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear_colour_);
    glGetDoublev(GL_DEPTH_CLEAR_VALUE, &clear_depth_);
    // These two queries are valid only where clip control exists; elsewhere they would raise an
    // error.
    if (clip_control_) {
      glGetIntegerv(GL_CLIP_ORIGIN, &clip_origin_);
      glGetIntegerv(GL_CLIP_DEPTH_MODE, &clip_depth_mode_);
    }
  }

  // Runs on leaving the scope, early failure returns included. Binding the old vertex array also
  // brings back its element buffer, which is why that binding is not saved separately.
  ~SavedState() {
    gl_.BindVertexArray(static_cast<GLuint>(vertex_array_));
    gl_.BindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(array_buffer_));
    // Draw and read bindings are restored apart: binding GL_FRAMEBUFFER, as the pass does,
    // replaces both, and they may have differed.
    gl_.BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_framebuffer_));
    gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_framebuffer_));
    gl_.BindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(renderbuffer_));
    gl_.UseProgram(static_cast<GLuint>(program_));
    glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    // The unit comes first: glBindTexture acts on the active unit, and the saved texture was read
    // from this one.
    gl_.ActiveTexture(static_cast<GLenum>(active_texture_));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_));
    set(GL_BLEND, blend_);
    set(GL_DEPTH_TEST, depth_test_);
    set(GL_SCISSOR_TEST, scissor_test_);
    set(GL_CULL_FACE, cull_face_);
    gl_.BlendFuncSeparate(static_cast<GLenum>(blend_src_rgb_), static_cast<GLenum>(blend_dst_rgb_),
                          static_cast<GLenum>(blend_src_alpha_), static_cast<GLenum>(blend_dst_alpha_));
    gl_.BlendEquationSeparate(static_cast<GLenum>(blend_equation_rgb_), static_cast<GLenum>(blend_equation_alpha_));
    glDepthFunc(static_cast<GLenum>(depth_func_));
    glDepthMask(depth_mask_);
    glColorMask(colour_mask_[0], colour_mask_[1], colour_mask_[2], colour_mask_[3]);
    glScissor(scissor_[0], scissor_[1], scissor_[2], scissor_[3]);
    glClearColor(clear_colour_[0], clear_colour_[1], clear_colour_[2], clear_colour_[3]);
    glClearDepth(clear_depth_);
    if (clip_control_) {
      gl_.ClipControl(static_cast<GLenum>(clip_origin_), static_cast<GLenum>(clip_depth_mode_));
    }
  }

  // A copy would put the state back a second time, at the end of its own life.
  SavedState(const SavedState&) = delete;
  SavedState& operator=(const SavedState&) = delete;

 private:
  static void set(GLenum cap, GLboolean on) {
    if (on) glEnable(cap);
    else glDisable(cap);
  }

  // A reference: the function table has to outlive this object, as the destructor calls through
  // it.
  const GlFunctions& gl_;
  bool clip_control_;
  GLint draw_framebuffer_ = 0, read_framebuffer_ = 0, renderbuffer_ = 0, program_ = 0;
  GLint viewport_[4] = {};
  GLint active_texture_ = GL_TEXTURE0, texture_ = 0, array_buffer_ = 0, vertex_array_ = 0;
  GLboolean blend_ = GL_FALSE, depth_test_ = GL_FALSE, scissor_test_ = GL_FALSE, cull_face_ = GL_FALSE;
  GLint blend_src_rgb_ = GL_ONE, blend_dst_rgb_ = GL_ZERO, blend_src_alpha_ = GL_ONE, blend_dst_alpha_ = GL_ZERO;
  GLint blend_equation_rgb_ = GL_FUNC_ADD, blend_equation_alpha_ = GL_FUNC_ADD;
  GLint depth_func_ = GL_LESS;
  GLboolean depth_mask_ = GL_TRUE;
  GLboolean colour_mask_[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  GLint scissor_[4] = {};
  GLfloat clear_colour_[4] = {};
  GLdouble clear_depth_ = 1.0;
  GLint clip_origin_ = GL_LOWER_LEFT, clip_depth_mode_ = GL_NEGATIVE_ONE_TO_ONE;
};

// Passes the version line and the optional define as one string and the body as a second, because
// #version must come before the rest. On failure it returns 0 with the compiler's log in SDL's
// error text; otherwise the caller must delete the shader.
GLuint compile(const GlFunctions& gl, GLenum stage, const char* body, bool zero_to_one) {
  const std::string header = std::string("#version 330 core\n") + (zero_to_one ? "#define DEPTH_ZERO_TO_ONE\n" : "");
  const char* parts[2] = {header.c_str(), body};
  const GLuint shader = gl.CreateShader(stage);
  gl.ShaderSource(shader, 2, parts, nullptr);
  gl.CompileShader(shader);
  GLint ok = GL_FALSE;
  gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    char log[512] = {};
    gl.GetShaderInfoLog(shader, sizeof log, nullptr, log);
    SDL_SetError("the scene shader does not compile: %s", log);
    gl.DeleteShader(shader);
    return 0;
  }
  return shader;
}

// Capacity for `need` bytes: from 64 KiB, or the old capacity, doubled until it fits.
bool grow(uint32_t& capacity, size_t need) {
  // False means the existing store is big enough; true tells the caller to allocate one of the new
  // capacity, which discards the old contents.
  if (capacity >= need) return false;
  // Doubling in 64 bits can't wrap here. From a capacity of 0, a need of 200000 bytes goes 65536,
  // 131072, 262144.
  uint64_t size = capacity <= kFirstCapacity ? kFirstCapacity : capacity;
  while (size < need) size *= 2;
  capacity = static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX));
  return true;
}

// A clip rectangle in frame pixels as a scissor box of the target.
void scissor(const std::array<int32_t, 4>& clip, int w, int h, int out_w, int out_h) {
  // The clip holds left, top, right and bottom edges. A 320 x 200 frame on a 1280 x 960 target
  // scales by 4 and 4.8, so {0, 50, 320, 150} becomes a box at (0, 240), 1280 wide and 480 high.
  const double sx = static_cast<double>(out_w) / w;
  const double sy = static_cast<double>(out_h) / h;
  // Edges are rounded, not sizes, so two clips that share an edge in the frame still meet in the
  // target without gap or overlap. Clamping keeps a clip that reaches past the frame inside the
  // target.
  const auto edge = [](double v, int hi) { return static_cast<GLint>(std::clamp<long>(std::lround(v), 0, hi)); };
  const GLint x0 = edge(clip[0] * sx, out_w);
  const GLint y0 = edge(clip[1] * sy, out_h);
  const GLint x1 = edge(clip[2] * sx, out_w);
  // A reversed clip ends as an empty box below, since glScissor rejects negative sizes.
  const GLint y1 = edge(clip[3] * sy, out_h);
  // The target's first row is the frame's top row, so GL's bottom-up box needs no flip.
  glScissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
}

// Greater-or-equal against a buffer cleared to 0 makes larger depth nearer, and at equal depth the
// later triangle wins. The blend factors suit the premultiplied colours from the shader.
void scene_state(const GlFunctions& gl) {
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_GEQUAL);
  glEnable(GL_BLEND);
  gl.BlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  gl.BlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
}

// GL_ALWAYS instead of switching the test off: with depth testing disabled OpenGL writes no depth
// either, and the mirror's quad has to reset it.
void clear_state() {
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_ALWAYS);
  glDisable(GL_BLEND);
}

}  // namespace

// Needs the 2D renderer's context to be current, and shares it. On false, the objects made so far
// stay in the members for the destructor to delete.
bool Presenter::Gpu::init(SDL_Window* win) {
  window = win;
  context = SDL_GL_GetCurrentContext();
  if (context == nullptr) {
    SDL_SetError("the renderer has no OpenGL context");
    return false;
  }
  // Contexts before 3.0 don't know these queries: the zeros stay, the errors are dropped, and the
  // version test below turns them away.
  GLint major = 0;
  GLint minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  clear_gl_errors();
  if (major < 3 || (major == 3 && minor < 3)) {
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    SDL_SetError("OpenGL 3.3 is needed, this is %s", version != nullptr ? version : "an older one");
    return false;
  }
  if (!load_all(gl)) return false;
  // Support is checked before the lookup because some drivers return a non-null address for a
  // function they don't support.
  if (major > 4 || (major == 4 && minor >= 5) || SDL_GL_ExtensionSupported("GL_ARB_clip_control")) {
    gl.ClipControl = reinterpret_cast<PFNGLCLIPCONTROLPROC>(SDL_GL_GetProcAddress("glClipControl"));
  }
  const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  device_name = name != nullptr ? name : "OpenGL";

  SavedState saved(gl, gl.ClipControl != nullptr);
  // This fixes the shader's depth formula; draw_depth_tested selects the matching clip range by
  // testing the same pointer, so the two must stay in step.
  const bool zero_to_one = gl.ClipControl != nullptr;
  const GLuint vs = compile(gl, GL_VERTEX_SHADER, kVertexSource, zero_to_one);
  const GLuint fs = vs != 0 ? compile(gl, GL_FRAGMENT_SHADER, kFragmentSource, zero_to_one) : 0;
  if (fs == 0) {
    if (vs != 0) gl.DeleteShader(vs);
    return false;
  }
  program = gl.CreateProgram();
  gl.AttachShader(program, vs);
  gl.AttachShader(program, fs);
  gl.LinkProgram(program);
  // Attached shaders are merely flagged for deletion here and go when the program does.
  gl.DeleteShader(vs);
  gl.DeleteShader(fs);
  GLint linked = GL_FALSE;
  gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) {
    char log[512] = {};
    gl.GetProgramInfoLog(program, sizeof log, nullptr, log);
    SDL_SetError("the scene shaders do not link: %s", log);
    return false;
  }
  xf_location = gl.GetUniformLocation(program, "xf");
  cell_location = gl.GetUniformLocation(program, "cell");

  // The depth buffer must be 32-bit float.
  gl.GenRenderbuffers(1, &depth_buffer);
  // A 1 x 1 store is enough to learn whether the format is accepted; draw_depth_tested gives it
  // the target's size.
  gl.BindRenderbuffer(GL_RENDERBUFFER, depth_buffer);
  gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT32F, 1, 1);
  if (glGetError() != GL_NO_ERROR) {
    clear_gl_errors();
    SDL_SetError("no 32-bit float depth buffer");
    return false;
  }
  depth_width = 1;
  depth_height = 1;

  gl.GenFramebuffers(1, &framebuffer);
  gl.GenBuffers(1, &vertex_buffer);
  gl.GenBuffers(1, &index_buffer);
  gl.GenVertexArrays(1, &vertex_array);
  // The vertex array records the element buffer binding and, at each VertexAttribPointer call, the
  // array buffer then bound, so both are bound before the attributes. Giving a buffer a larger
  // store later keeps its name, and this setup stays valid.
  gl.BindVertexArray(vertex_array);
  gl.BindBuffer(GL_ARRAY_BUFFER, vertex_buffer);
  gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer);
  const auto attribute = [&](GLuint location, GLint floats, size_t offset) {
    gl.EnableVertexAttribArray(location);
    gl.VertexAttribPointer(location, floats, GL_FLOAT, GL_FALSE, static_cast<GLsizei>(kVertexBytes),
                           reinterpret_cast<const void*>(offset));
  };
  // The first number must match the layout location in kVertexSource; the second counts the floats
  // read from the field.
  attribute(0, 2, offsetof(SceneVertex, position));
  attribute(1, 4, offsetof(SceneVertex, color));
  attribute(2, 1, offsetof(SceneVertex, depth));
  attribute(3, 4, offsetof(SceneVertex, color2));
  attribute(4, 1, offsetof(SceneVertex, dither));
  return gl_ok("setting up the scene pass");
}

// The colour target is an SDL texture, so it is released through SDL, while its renderer still
// exists. The other names belong to one context, which is made current before they are deleted. A
// null DeleteProgram means the function table was not filled, so there is nothing to delete.
Presenter::Gpu::~Gpu() {
  target.reset();
  if (context == nullptr || gl.DeleteProgram == nullptr) return;
  if (SDL_GL_GetCurrentContext() != context) SDL_GL_MakeCurrent(window, context);
  if (program != 0) gl.DeleteProgram(program);
  if (vertex_array != 0) gl.DeleteVertexArrays(1, &vertex_array);
  if (vertex_buffer != 0) gl.DeleteBuffers(1, &vertex_buffer);
  if (index_buffer != 0) gl.DeleteBuffers(1, &index_buffer);
  if (framebuffer != 0) gl.DeleteFramebuffers(1, &framebuffer);
  if (depth_buffer != 0) gl.DeleteRenderbuffers(1, &depth_buffer);
}

// The flag is used up by the next draw_depth_tested that gets as far as having its colour target.
// Without a Gpu this does nothing.
void Presenter::fail_next_depth_pass() {
  if (gpu) gpu->fail_next = true;
}

// Needs gpu to be set. Scene coordinates are frame pixels in w x h; the result is out_w x out_h,
// belongs to Gpu and is overwritten by a later pass. Null has two meanings: if this call set
// g.failed, a step failed; if not, there was nothing to draw. Failing to create the target texture
// throws instead.
SDL_Texture* Presenter::draw_depth_tested(const Scene& scene, const Scene* mirror, int w,
                                          int h, int out_w, int out_h) {
  Gpu& g = *gpu;
  const auto fail = [&g]() -> SDL_Texture* {
    g.failed = true;
    return nullptr;
  };
  if (w <= 0 || h <= 0 || out_w <= 0 || out_h <= 0) return nullptr;

  // 1. The colour target, a render-target texture of the 2D renderer.
  if (!g.target || g.target_width != out_w || g.target_height != out_h) {
    g.target.reset(SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, out_w,
                                     out_h));
    if (!g.target) throw_sdl_error("SDL_CreateTexture");
    SDL_SetTextureScaleMode(g.target.get(), SDL_ScaleModeNearest);
    // The shader's output is already multiplied by alpha. SDL's ordinary blend mode would multiply
    // it again and darken translucent parts when the 2D renderer draws this texture.
    const SDL_BlendMode premultiplied =
        SDL_ComposeCustomBlendMode(SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
                                   SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
    if (SDL_SetTextureBlendMode(g.target.get(), premultiplied) != 0) return fail();
    g.target_width = out_w;
    g.target_height = out_h;
    // No texture is named 0, so this forces the new target to be attached below.
    g.attached = 0;
  }
  if (g.fail_next) {
    g.fail_next = false;
    SDL_SetError("the scene pass was made to fail");
    return fail();
  }

  // Everything the 2D renderer queued is drawn before the GL state is touched.
  SDL_RenderFlush(renderer.get());
  // The target's GL name is found by binding the texture through SDL and reading the binding back.
  // This happens before SavedState is made, so the previous binding and the texturing switch are
  // put back by hand.
  GLint previous_texture = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous_texture);
  const GLboolean texturing = glIsEnabled(GL_TEXTURE_2D);
  if (SDL_GL_BindTexture(g.target.get(), nullptr, nullptr) != 0) return fail();
  GLint target_name = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &target_name);
  SDL_GL_UnbindTexture(g.target.get());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous_texture));
  if (texturing) glEnable(GL_TEXTURE_2D);
  else glDisable(GL_TEXTURE_2D);
  // Drops leftovers, including the error a core profile raises for GL_TEXTURE_2D as a switch, so
  // that they aren't blamed on the steps below.
  clear_gl_errors();
  if (target_name == 0) {
    SDL_SetError("the colour target has no OpenGL texture");
    return fail();
  }

  // From here on, each return puts the 2D renderer's state back.
  SavedState saved(g.gl, g.gl.ClipControl != nullptr);
  const GlFunctions& gl = g.gl;

  // 2. The depth buffer follows the target's size.
  bool reattach = g.attached != static_cast<GLuint>(target_name);
  if (g.depth_width != out_w || g.depth_height != out_h) {
    gl.BindRenderbuffer(GL_RENDERBUFFER, g.depth_buffer);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT32F, out_w, out_h);
    if (!gl_ok("making the depth buffer")) return fail();
    // Noted after the allocation has succeeded, so that a failed one isn't taken for a buffer of
    // this size.
    g.depth_width = out_w;
    g.depth_height = out_h;
    // New storage can change whether the framebuffer is complete, so it is attached and checked
    // again.
    reattach = true;
  }
  gl.BindFramebuffer(GL_FRAMEBUFFER, g.framebuffer);
  if (reattach) {
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, static_cast<GLuint>(target_name), 0);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, g.depth_buffer);
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      SDL_SetError("the colour target and depth buffer make no complete framebuffer");
      g.attached = 0;
      return fail();
    }
    g.attached = static_cast<GLuint>(target_name);
  }

  // 3. Counts.
  const size_t scene_vertices = scene.vertices.size();
  const size_t scene_indices = scene.indices.size();
  const size_t mirror_vertices = mirror ? mirror->vertices.size() : 0;
  const size_t mirror_indices = mirror ? mirror->indices.size() : 0;
  const size_t quad_vertices = mirror ? 4 : 0;
  const size_t quad_indices = mirror ? 6 : 0;
  // A mirror without triangles still needs its background, so an empty scene leaves early only
  // when there is no mirror. This doesn't count as a failure.
  if (!mirror && scene_indices == 0) return nullptr;
  const size_t vertex_bytes = (scene_vertices + mirror_vertices + quad_vertices) * kVertexBytes;
  const size_t index_bytes = (scene_indices + mirror_indices + quad_indices) * sizeof(int32_t);
  // Half the 32-bit range leaves grow room to double: from the first capacity, a need just under 2
  // GiB ends at 2147483648, which still fits uint32_t.
  if (vertex_bytes > UINT32_MAX / 2 || index_bytes > UINT32_MAX / 2) {
    SDL_SetError("the scene is too large for the depth pass");
    return fail();
  }

  // 4. Buffers grow by doubling and are kept between frames.
  gl.BindVertexArray(g.vertex_array);
  gl.BindBuffer(GL_ARRAY_BUFFER, g.vertex_buffer);
  if (grow(g.vertex_capacity, vertex_bytes)) {
    gl.BufferData(GL_ARRAY_BUFFER, g.vertex_capacity, nullptr, GL_STREAM_DRAW);
  }
  gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.index_buffer);
  if (grow(g.index_capacity, index_bytes)) {
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, g.index_capacity, nullptr, GL_STREAM_DRAW);
  }
  if (!gl_ok("making the scene buffers")) return fail();

  // 5. One upload: the scene's, the mirror's and the quad's vertices, then their indices.
  SceneVertex quad[4];
  if (mirror) {
    // The quad takes the colour of the mirror's first vertex, or a dark blue when the mirror has
    // no vertices.
    float rgb[3] = {0, 0, 1.0f / 3};
    if (!mirror->vertices.empty()) std::copy_n(mirror->vertices[0].color, 3, rgb);
    const float corners[4][2] = {{0, 0}, {static_cast<float>(w), 0}, {static_cast<float>(w), static_cast<float>(h)},
                                 {0, static_cast<float>(h)}};
    for (int i = 0; i < 4; ++i) {
      quad[i] = SceneVertex{{corners[i][0], corners[i][1]}, {rgb[0], rgb[1], rgb[2], 1}, 0, {0, 0, 0, 1}, 0};
    }
  }
  const int32_t quad_index_list[6] = {0, 1, 2, 0, 2, 3};
  // Mapping zero bytes is a GL error, so it isn't tried, and null counts as a failure below only
  // if there was something to upload. Invalidating lets the driver hand out fresh memory instead
  // of waiting for draws that still read the old contents.
  const auto map = [&](GLenum kind, size_t bytes) -> uint8_t* {
    if (bytes == 0) return nullptr;
    return static_cast<uint8_t*>(gl.MapBufferRange(kind, 0, static_cast<GLsizeiptr>(bytes),
                                                   GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
  };
  // Copies and moves the write position on. The size test skips empty vectors, whose data pointer
  // may be null, and the quad when there is no mirror to fill it in for.
  const auto put = [](uint8_t*& at, const void* from, size_t bytes) {
    if (bytes > 0) std::memcpy(at, from, bytes);
    at += bytes;
  };
  if (uint8_t* at = map(GL_ARRAY_BUFFER, vertex_bytes); at != nullptr) {
    put(at, scene.vertices.data(), scene_vertices * kVertexBytes);
    if (mirror) put(at, mirror->vertices.data(), mirror_vertices * kVertexBytes);
    put(at, quad, quad_vertices * kVertexBytes);
    // OpenGL may lose a buffer's contents while it is mapped and reports that here, so the data
    // can't be drawn.
    if (gl.UnmapBuffer(GL_ARRAY_BUFFER) != GL_TRUE) {
      SDL_SetError("the vertex upload was lost");
      return fail();
    }
  } else if (vertex_bytes > 0) {
    SDL_SetError("the vertex buffer cannot be mapped");
    return fail();
  }
  if (uint8_t* at = map(GL_ELEMENT_ARRAY_BUFFER, index_bytes); at != nullptr) {
    // Indices are copied unchanged, still relative to their own scene; the base vertex of each
    // draw shifts them. They must not be negative, as they are drawn as GL_UNSIGNED_INT.
    put(at, scene.indices.data(), scene_indices * sizeof(int32_t));
    if (mirror) put(at, mirror->indices.data(), mirror_indices * sizeof(int32_t));
    put(at, quad_index_list, quad_indices * sizeof(int32_t));
    if (gl.UnmapBuffer(GL_ELEMENT_ARRAY_BUFFER) != GL_TRUE) {
      SDL_SetError("the index upload was lost");
      return fail();
    }
  } else if (index_bytes > 0) {
    SDL_SetError("the index buffer cannot be mapped");
    return fail();
  }

  // 6. The pass: clear to transparent black and depth 0, then at most three draws.
  if (gl.ClipControl != nullptr) gl.ClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
  glViewport(0, 0, out_w, out_h);
  // glClear obeys the scissor box and the write masks, so these are set first; otherwise parts of
  // the previous picture could survive. With culling off, triangles of either winding are drawn.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_CULL_FACE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glClearColor(0, 0, 0, 0);
  glClearDepth(0.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  gl.UseProgram(g.program);
  // Frame pixels to clip space; the target's first row is the frame's top row.
  gl.Uniform4f(g.xf_location, 2.0f / static_cast<float>(w), 2.0f / static_cast<float>(h), -1.0f, -1.0f);
  // A 320 x 200 frame on a 1280 x 960 target gives cells of 4 x 4.8 pixels.
  gl.Uniform4f(g.cell_location, static_cast<float>(out_w) / static_cast<float>(w),
               static_cast<float>(out_h) / static_cast<float>(h), dither ? 1.0f : 0.0f, 0.0f);
  scene_state(gl);
  // With 300 scene and 40 mirror vertices, and 900 and 60 indices, the mirror draws from index 900
  // with base vertex 300, and the quad from index 960 with base vertex 340.
  const auto draw = [&](size_t first_index, size_t count, size_t base_vertex) {
    gl.DrawElementsBaseVertex(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                              reinterpret_cast<const void*>(first_index * sizeof(int32_t)),
                              static_cast<GLint>(base_vertex));
  };
  if (scene_indices > 0) {
    scissor(scene.clip, w, h, out_w, out_h);
    draw(0, scene_indices, 0);
  }
  if (mirror) {
    // The mirror is depth-tested apart: its quad fills the mirror's area with its
    // background colour and puts the depth there back to 0.
    scissor(mirror->clip, w, h, out_w, out_h);
    clear_state();
    // Last in the buffers but drawn before the mirror's triangles, which it would otherwise paint
    // over, since it ignores depth. It spans the whole frame, and the scissor box cuts it to the
    // mirror.
    draw(scene_indices + mirror_indices, quad_indices, scene_vertices + mirror_vertices);
    if (mirror_indices > 0) {
      // clear_state left the depth test passing everything and blending off, so the scene's state
      // has to be set again.
      scene_state(gl);
      draw(scene_indices, mirror_indices, scene_vertices);
    }
  }
  // One check covers the pass from the clip range to the last draw; after an error the target
  // isn't handed out.
  if (!gl_ok("drawing the scene")) return fail();
  return g.target.get();
}

}  // namespace zolta
