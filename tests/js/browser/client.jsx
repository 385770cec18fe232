import { useEffect } from 'react';
import { hydrateRoot } from 'react-dom/client';
import { App } from './app.jsx';

// Marks the document once hydration has committed; it renders nothing of
// its own, so the markup matches the server's.
function Hydrated({ children }) {
  useEffect(() => {
    document.documentElement.dataset.hydrated = 'yes';
  }, []);
  return children;
}

const root = document.getElementById('root');
hydrateRoot(
  root,
  <Hydrated>
    <App name={root.dataset.page} />
  </Hydrated>,
  {
    onRecoverableError(error) {
      console.error(`recoverable error: ${error.message}`);
    },
  },
);
