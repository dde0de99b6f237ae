/*
 * Turns a captured exception into text for the user by rethrowing it and choosing a handler by
 * type. The pointer must hold an exception, since rethrowing a null one is undefined.
 */
#include "Tessarin/Moments/Composer/MomentDraftErrorText.h"

#include "Tessarin/Model/UserMessages.h"
#include "TessarinCore/Crypto/BlobCodec.h"
#include "TessarinKit/Moments/MomentImageImport.h"
#include "TessarinKit/Moments/MomentLinkPayload.h"
#include "TessarinKit/Moments/MomentVideoImport.h"

namespace tessarin {

QString momentDraftErrorText(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const MomentImageImport::ImportError& error) {
        return error.description();
    } catch (const MomentVideoImport::ImportError& error) {
        return error.description();
    } catch (const MomentLinkPayload::ValidationError& error) {
        return error.description();
    } catch (const BlobCodec::CodecError& error) {
        return error.description();
    } catch (const BlobCodec::FileError& error) {
        return error.message();
    } catch (const std::exception& error) {
        return userMessageFor(error);
    } catch (...) {
        return localizedText("操作未完成，请重试。");
    }
}

} // namespace tessarin
