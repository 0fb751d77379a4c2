#pragma once

/**
 * The avatar maker's rows: opening a photo (B1), a zoom step or drag release (B2), a repaint of
 * the crop view (B3), memory over an open and 50 steps (B5), refusing a lying file (B6) and the
 * finished picture (B7).
 */
namespace AvatarMakerBench {

/** Registers the rows; @p smoke registers each at its smallest case only, run once. */
void registerAll(bool smoke);
/** Destroys the panels the rows keep between them; call before the application ends. */
void release();

} // namespace AvatarMakerBench
