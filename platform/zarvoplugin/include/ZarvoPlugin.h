#pragma once

// The renderer SDK's C interface: sessions, launch and handshake, scene nodes and triangle
// batches, materials, lights, named views and camera, metadata and product files.
//
// Texts are wide unless the parameter is narrow (char); ids are 36-character UUID texts.
// Functions whose result callers never test return 0 when done. None is noexcept: the SDK may
// let an exception out of any call.

#include <cstdint>

extern "C" {

typedef struct ZarvoSession* ZarvoSessionHandle;

// Sessions
ZarvoSessionHandle CreateSession();
int DestroySession(ZarvoSessionHandle session);
int SetSyncMode(const int* mode);

// Launch and handshake; the status results are ZarvoRenderStatus codes (0 ready, 10 busy).
int StartLinkZarvoRender(const wchar_t* path);
bool SetZarvoRenderPath(const wchar_t* folder);
int ZarvoGetRenderVersion(wchar_t* buffer, int capacity);
int ZarvoGetCid(char* buffer, int capacity);
int ZarvoGetLogDir(wchar_t* buffer, int capacity);
int SetGenMatInstances(ZarvoSessionHandle session, bool on);
int SetModelFilePath(ZarvoSessionHandle session, const wchar_t* path);
int ZarvoSetDccPluginInfo(const wchar_t* info);
int ZarvoInitMeshSyncClient(const char* host, int port, int timeout, const char* client);
int ZarvoSetSceneSettings(ZarvoSessionHandle session, float a, int b, int c);

// Status
int ZarvoProcessedSyncConnect(ZarvoSessionHandle session);
int DisConnect(ZarvoSessionHandle session);

// Metadata. ZarvoGetMetaData returns the text's length; a length of capacity or more means the
// text did not fit and was cut.
int ZarvoGetMetaData(ZarvoSessionHandle session, wchar_t* buffer, int capacity);
int ZarvoResetEntityProperty(ZarvoSessionHandle session, int kind, const wchar_t* id);
int ZarvoSetEntityStringProperty(ZarvoSessionHandle session, int kind, const wchar_t* id,
                                 const wchar_t* key, const wchar_t* value);
int ZarvoSetEntityIntProperty(ZarvoSessionHandle session, int kind, const wchar_t* id,
                              const wchar_t* key, int value);
int ZarvoSetEntityFloatProperty(ZarvoSessionHandle session, int kind, const wchar_t* id,
                                const wchar_t* key, float value);
int ZarvoSetEntityFloatArrayProperty(ZarvoSessionHandle session, int kind, const wchar_t* id,
                                     const wchar_t* key, const float* values, int count);
int ZarvoSendMetaData(ZarvoSessionHandle session);

// Nodes. Matrices are 16 floats; positions and normals 3 floats per vertex (per corner for
// MaxAddTriangles), texture coordinates 2.
int MaxBeginNode(ZarvoSessionHandle session, const wchar_t* id, const float* matrix, bool flag);
int MaxEndNode(ZarvoSessionHandle session);
int MaxAddTriangles(ZarvoSessionHandle session, const wchar_t* key, std::uint32_t triangles,
                    const float* positions, const float* normals, const float* uvs, int arg);
int MaxAddIndexTriangles(ZarvoSessionHandle session, const wchar_t* key, std::uint32_t vertices,
                         const float* positions, const float* normals, const float* uvs,
                         std::uint32_t indexCount, const int* indices, int arg);
int MaxDuplicateNode(ZarvoSessionHandle session, const wchar_t* sourceId, const wchar_t* newId,
                     const float* matrix, bool flag);
int MaxDeleteNode(ZarvoSessionHandle session, const wchar_t* id);
int ZarvoSendRaw(ZarvoSessionHandle session);
// The session's instances (duplicated nodes) and meshes (triangle batches) held now.
int GetNodeStatics(ZarvoSessionHandle session, int* instances, int* meshes);

// Materials
int ZarvoResetMaterial(ZarvoSessionHandle session, const wchar_t* key);
int ZarvoAddMaterial(ZarvoSessionHandle session, const wchar_t* key);
int ZarvoSetMaterialType(ZarvoSessionHandle session, const wchar_t* key, int type);
int ZarvoSetMaterialStringProperty(ZarvoSessionHandle session, const wchar_t* key,
                                   const wchar_t* property, const wchar_t* value);
int ZarvoSetMaterialIntProperty(ZarvoSessionHandle session, const wchar_t* key,
                                const wchar_t* property, int value);
int ZarvoSetMaterialFloatProperty(ZarvoSessionHandle session, const wchar_t* key,
                                  const wchar_t* property, float value);
int ZarvoSetMaterialVersion(ZarvoSessionHandle session, int version);

// Lights
int ZarvoClearLights(ZarvoSessionHandle session);
int ZarvoClearPathElementNames(ZarvoSessionHandle session);
int ZarvoSendLights(ZarvoSessionHandle session);
int ZarvoSetPathElementName(ZarvoSessionHandle session, const wchar_t* id, const wchar_t* name);
int ZarvoAddLight(ZarvoSessionHandle session, const wchar_t* id);
int SendLightsDataXml(ZarvoSessionHandle session, const wchar_t* path, const wchar_t* xml);

// Views; a camera is 9 floats, the field of view in degrees.
int AddScene(ZarvoSessionHandle session, const wchar_t* viewId, const wchar_t* name,
             const float* camera, float fov);
int SendScenes(ZarvoSessionHandle session, const wchar_t* path);
int SendCameraTransformFov(ZarvoSessionHandle session, const float* camera, float fov);

// Product files; SaveToFile and ZarvoSaveMaterialToFile return 1 when the file was not written.
int ExportStart(ZarvoSessionHandle session);
int ExportEnd(ZarvoSessionHandle session);
int SaveToFile(ZarvoSessionHandle session, const wchar_t* path);
int ZarvoSaveMaterialToFile(ZarvoSessionHandle session, const wchar_t* path);

} // extern "C"
