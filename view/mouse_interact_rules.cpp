/*
 * Decides which mouse interactions stay active when a new set replaces the current one. It
 * intersects the new set with a keep-set, chosen either from a fixed rule table or from the layer
 * interactions.
 */
#include "view/mouse_interact_rules.h"

TQVMouseInteract QVCompatibleMouseInteract(TQVMouseInteract current, TQVMouseInteract value) {
  struct Rule {
    TQVMouseInteractItem added;
    TQVMouseInteract keep;
  };
  static const Rule rules[] = {
      {miScroll, {miZoom, miScroll, miMovingScroll}},
      {miSelect, {miZoom, miSelect, miMovingScroll}},
      {miSelectPolygon, {miSelectPolygon, miMovingScroll}},
      {miSelectCircle, {miZoom, miSelectCircle, miMovingScroll}},
      {miSelectLasso, {miZoom, miSelectLasso, miMovingScroll}},
      {miSelectZoom, {miZoom, miSelectZoom, miMovingScroll}},
      {miZoom,
       {miZoom, miScroll, miSelect, miSelectCircle, miSelectZoom, miSelectLasso, miMovingScroll}},
      {miSelectMagicWand, {miSelectMagicWand, miMovingScroll}},
  };
  // Only an item missing from current counts as added, so an item that is already active falls
  // through to later rules. For example, adding miSelect to {miZoom} with value {miZoom, miSelect,
  // miRotateLayers} returns {miZoom, miSelect}.
  for (const Rule& rule : rules)
    if (value.Contains(rule.added) && !current.Contains(rule.added)) return value * rule.keep;
  // Rotation is checked before moving and resizing, so a request holding both rotation and
  // resizing drops resizing.
  if (value.Contains(miRotateLayers))
    return value * TQVMouseInteract{miMoveLayers, miRotateLayers, miMovingScroll};
  if (value.Contains(miMoveLayers))
    return value * TQVMouseInteract{miMoveLayers, miResizeLayers, miMovingScroll};
  if (value.Contains(miResizeLayers))
    return value * TQVMouseInteract{miResizeLayers, miMoveLayers, miMovingScroll};
  return value;
}
