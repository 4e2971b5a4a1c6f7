/*
 * Maps the document's default material to its RDK instance id and looks that content up; the
 * result is null without a document, or when the content found is not a material.
 */
#include "common/zarvoRhinoMtlHelper.h"

#include "rhino/sdk.h"

const CRhRdkMaterial* ZarvoRhinoMtlHelperTidelink::defaultMaterial() const {
  if (m_document == nullptr) return nullptr;
  const ON_UUID id = RhRdkMaterialInstanceId(*m_document, m_document->MaterialTable().DefaultMaterial());
  return dynamic_cast<const CRhRdkMaterial*>(RhRdkFindContentInstance(*m_document, id));
}
