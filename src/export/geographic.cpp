#include "export/geographic.h"

#include <proj.h>

#include <cmath>

#include "textfile/errors.h"

namespace geo {

namespace {

constexpr const char* kStereo70 = "EPSG:3844";
constexpr const char* kWgs84 = "EPSG:4326";

[[noreturn]] void Fail() { throw RunError(kTransformFailed); }

struct Context {
  Context() : ctx(proj_context_create()) {
    if (ctx == nullptr) Fail();
    // The messages go with the error box, not to standard error.
    proj_log_level(ctx, PJ_LOG_NONE);
  }
  ~Context() { proj_context_destroy(ctx); }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  PJ_CONTEXT* ctx;
};

struct Object {
  explicit Object(PJ* p) : pj(p) {
    if (pj == nullptr) Fail();
  }
  ~Object() { proj_destroy(pj); }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  PJ* pj;
};

}  // namespace

struct Stereo70ToWgs84::Proj {
  Context context;
  // Both systems in their own axis order: northing, easting in; latitude,
  // longitude out.
  Object op{proj_create_crs_to_crs(context.ctx, kStereo70, kWgs84, nullptr)};
  // The transformation PROJ took last, to know it again.
  std::unique_ptr<Object> last;
};

Stereo70ToWgs84::Stereo70ToWgs84() : proj_(std::make_unique<Proj>()) {}

Stereo70ToWgs84::~Stereo70ToWgs84() = default;

Stereo70ToWgs84::LonLat Stereo70ToWgs84::Transform(double x, double y) {
  const PJ_COORD in = proj_coord(x, y, 0, 0);
  const PJ_COORD out = proj_trans(proj_->op.pj, PJ_FWD, in);
  if (!std::isfinite(out.v[0]) || !std::isfinite(out.v[1])) Fail();
  // Asking PROJ which transformation it took costs a copy of it (0.4 ms):
  // the one taken last is asked again only when it gives another result.
  bool same = false;
  if (proj_->last != nullptr) {
    const PJ_COORD again = proj_trans(proj_->last->pj, PJ_FWD, in);
    same = again.v[0] == out.v[0] && again.v[1] == out.v[1];
  }
  if (!same) {
    if (PJ* used = proj_trans_get_last_used_operation(proj_->op.pj)) {
      proj_->last = std::make_unique<Object>(used);
      const char* name = proj_get_name(used);
      Operation op{name != nullptr ? name : "", proj_coordoperation_get_accuracy(proj_->context.ctx, used)};
      bool known = false;
      for (const Operation& o : used_) known = known || o.name == op.name;
      if (!known) used_.push_back(std::move(op));
    }
  }
  return {out.v[1], out.v[0]};
}

double Stereo70ProjScale(double x, double y) {
  Context context;
  const Object crs(proj_create(context.ctx, kStereo70));
  // proj_factors wants the bare projection: the CRS's own projection string
  // without its "+type=crs" (the CRS object itself brings axis and unit
  // steps that the factors do not expect).
  const char* text = proj_as_proj_string(context.ctx, crs.pj, PJ_PROJ_4, nullptr);
  if (text == nullptr) Fail();
  std::string definition = text;
  const size_t type = definition.find(" +type=crs");
  if (type != std::string::npos) definition.erase(type);
  const Object projection(proj_create(context.ctx, definition.c_str()));
  const PJ_COORD lp = proj_trans(projection.pj, PJ_INV, proj_coord(y, x, 0, 0));
  if (!std::isfinite(lp.v[0]) || !std::isfinite(lp.v[1])) Fail();
  const PJ_FACTORS f = proj_factors(projection.pj, lp);
  if (proj_context_errno(context.ctx) != 0 || !std::isfinite(f.parallel_scale)) Fail();
  return f.parallel_scale;
}

}  // namespace geo
